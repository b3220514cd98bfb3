/*
 * Shows a key-entry dialog. enterPushed() checks the shape of the typed key, makes sure a receive
 * folder exists, then has ReceiveInvoker create a Receiver wired to this dialog's slots and runs
 * it while a loading animation replaces the input. The Receiver answers through beginTrans and
 * endTrans, which close the dialog; error(), which brings the input back with the message; and
 * slotLinkSharing(), which shows the partner terms once and then closes.
 */
#include "ui/receive/receivewidget.h"

#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTextDocument>

#include "core/globalconfig.h"
#include "ui/receive/recvfolderchecker.h"
#include "ui/kit/customloadinglabel.h"
#include "ui/kit/palette.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/scaledfont.h"
#include "ui/receive/linksharingtermsdialog.h"
#include "ui/receive/receiveinvoker.h"
#include "ui/receive/receiver.h"

ReceiveWidget::ReceiveWidget(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    setMinimumWidth(300);
    setFixedHeight(144);
    resize(300, 144);
    setObjectName("ReceiveWidget");
    setStyleSheet(Palette::sheet("#ReceiveWidget { background-color: @surface; }"));
    // Ctrl+W closes the dialog the same way the window's close button does.
    connect(new QShortcut(QKeySequence("Ctrl+W"), this), &QShortcut::activated, this, &QWidget::close);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(15, 10, 15, 12);
    layout->setHorizontalSpacing(0);
    title_ = new QLabel(this);
    title_->setFont(ScaledFont::title());
    title_->setStyleSheet(Palette::sheet("color: @text;"));
    title_->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_, 0, 0, 1, 2);
    editor_ = new QLineEdit(this);
    editor_->setFixedHeight(40);
    editor_->setFont(ScaledFont(10));
    editor_->setTextMargins(10, 0, 10, 0);
    editor_->setStyleSheet(
        Palette::sheet("background-color:@keyEntryBackground; border-style: solid; border-width:2px; border-color: "
                       "@keyEntry; color: @keyEntry; border-right-width: 0px;"));
    layout->addWidget(editor_, 1, 0);
    enter_ = new QPushButton(this);
    enter_->setFixedSize(42, 40);
    enter_->setIcon(QIcon(PictureLoader::load(":resource/common/push_key.png")));
    enter_->setIconSize(QSize(20, 20));
    enter_->setCursor(Qt::PointingHandCursor);
    enter_->setStyleSheet(Palette::sheet(
        "QPushButton { background-color: @receiveButton; border: none; border-bottom: 3px solid @receiveButtonEdge; }"
        "QPushButton:hover { background-color: @receiveButtonHover; }"));
    layout->addWidget(enter_, 1, 1);
    error_ = new QLabel(this);
    error_->setFont(ScaledFont(10));
    error_->setStyleSheet(Palette::sheet("color: @error;"));
    error_->setWordWrap(true);
    layout->addWidget(error_, 2, 0, 1, 2);
    loading_ = new CustomLoadingLabel(this);
    loading_->setGif(":/resource/common/loading_03.gif");
    loading_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    loading_->setContentsMargins(0, 40, 0, 0);
    // The loading label covers all three rows, and setLoading hides the editor, button and error
    // line while it shows.
    layout->addWidget(loading_, 0, 0, 3, 2);
    loading_->hide();

    connect(editor_, &QLineEdit::returnPressed, this, &ReceiveWidget::enterPushed);
    connect(enter_, &QPushButton::clicked, this, &ReceiveWidget::enterPushed);
    // textEdited fires only for user edits, so text set from code does not clear an error.
    connect(editor_, &QLineEdit::textEdited, this, &ReceiveWidget::textChanged);
    retranslate();
}

void ReceiveWidget::retranslate()
{
    setWindowTitle(tr("Input Key"));
    title_->setText(tr("Input Key"));
    editor_->setPlaceholderText(tr("Input Key"));
}

void ReceiveWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

QString ReceiveWidget::normalizeKey(const QString& typed)
{
    // The shape is an optional single letter, then groups of digits separated by runs of blanks or
    // dashes. For example, "a 123-4567" captures letter "a" and digits "123-4567"; dropping the
    // separators gives "1234567", seven digits with a letter, so the result is "A1234567".
    static const QRegularExpression shape("^([A-Za-z]?)([0-9]+(?:[ \\-]+[0-9]+)*)$");
    const QRegularExpressionMatch match = shape.match(typed.trimmed());
    if (!match.hasMatch())
        return QString();
    QString digits = match.captured(2);
    digits.remove(QRegularExpression("[ \\-]"));
    const QString letter = match.captured(1).toUpper();
    // Six digits are required without a letter and seven with one; for example, "123 45" leaves
    // five digits and is rejected.
    if (digits.length() != (letter.isEmpty() ? 6 : 7))
        return QString();
    return letter + digits;
}

void ReceiveWidget::textChanged(const QString&) { error_->clear(); }

void ReceiveWidget::enterPushed()
{
    // An empty entry only returns focus to the editor and shows no error.
    const QString typed = editor_->text().trimmed();
    if (typed.isEmpty()) {
        editor_->setFocus();
        return;
    }
    // The typed key stays in the editor, so that after an error it can be corrected, not retyped.
    // A mistyped key is answered here; the service limits how many wrong keys a device may try.
    const QString key = normalizeKey(typed);
    if (key.isEmpty()) {
        error_->setText(tr("A Key Has 6 Digits, For Example 123 456"));
        editor_->selectAll();
        return;
    }
    // When no receive folder exists and the user picks none, nothing starts and the dialog stays
    // as it was.
    if (!RecvFolderChecker::instance()->check())
        return;
    // The Receiver is parented to the invoker, not to this dialog, so it outlives the dialog
    // closing on beginTrans.
    Receiver* receiver = ReceiveInvoker::instance()->create(key);
    receiver->setSigRecver(this);
    setLoading(true);
    // Signals are connected and loading is shown before run(), because run() can emit error() at
    // once when no task starts.
    receiver->run();
}

// Loading is read from the label's visibility, which setLoading sets.
bool ReceiveWidget::isLoading() const { return loading_->isVisible(); }

void ReceiveWidget::setLoading(bool on)
{
    editor_->setVisible(!on);
    enter_->setVisible(!on);
    error_->setVisible(!on);
    loading_->setVisible(on);
    if (on)
        loading_->start();
    else
        loading_->stop();
}

void ReceiveWidget::beginTrans() { close(); }

void ReceiveWidget::endTrans() { close(); }

void ReceiveWidget::error(const QString& text)
{
    setLoading(false);
    error_->setText(text);
    editor_->setFocus();
    editor_->selectAll();
}

void ReceiveWidget::slotLinkSharing(const QString& termsUrl)
{
    // Terms are shown only until they have been accepted once; the dialog closes either way while
    // the Receiver goes on with the link-sharing run.
    if (!GlobalConfig::instance()->getShareLinkTermsAccepted())
        showLinkSharingTerms(termsUrl);
    close();
}

void ReceiveWidget::showLinkSharingTerms(const QString& termsUrl)
{
    // The request waits in a local event loop, so this call blocks until the reply finishes; the
    // loop is skipped when the reply has already finished.
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(termsUrl)));
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    if (reply->error() == QNetworkReply::NoError) {
        QByteArray body = reply->readAll();
        // The body is cut at its first NUL byte before it is decoded as UTF-8.
        const int nul = body.indexOf('\0');
        if (nul >= 0)
            body.truncate(nul);
        terms_ = QString::fromUtf8(body).trimmed();
        // A partner may answer with a web page; the dialog shows its words, not its markup.
        if (Qt::mightBeRichText(terms_)) {
            QTextDocument page;
            page.setHtml(terms_);
            terms_ = page.toPlainText().trimmed();
        }
        // The accepted flag is stored after the dialog returns, so later link-sharing receives
        // skip both the download and the dialog. On a network error nothing is shown, the flag
        // stays unset, and the next link-sharing receive tries again.
        LinkSharingTermsDialog dialog(this, terms_);
        dialog.exec();
        GlobalConfig::instance()->setShareLinkTermsAccepted(true);
    }
    delete reply;
}

void ReceiveWidget::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Palette::divider());
    // A divider line is drawn along the top edge, over the dialog's own painting.
    painter.drawLine(0, 0, width(), 0);
}
