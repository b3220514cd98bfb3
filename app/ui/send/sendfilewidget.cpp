/*
 * Builds the send dialog in one of two modes: mode_ 0 from the plain constructor sends by key, and
 * mode_ 2 from the device constructor pushes to peerDevId_ and adds the device picture and a
 * comment editor. The file box's changed signal drives refreshSend, which enables Send only while
 * rows exist and no adding runs. send converts the paths and checks them with validate. It then
 * either opens the key waiting window and closes, or starts a sender and covers the dialog with a
 * loading veil until beginTrans, endTrans or error closes it. The comment editor shows a grey hint
 * text, which is told apart from real text only by its style sheet.
 */
#include "ui/send/sendfilewidget.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

#include "db/devpixmapprovider.h"
#include "db/peerdevsqlmanager.h"
#include "task/transfilemaker.h"
#include "ui/kit/customloadinglabel.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/kit/hostwindow.h"
#include "ui/send/sender.h"
#include "ui/send/sendfilelistunit.h"
#include "ui/send/sendinvoker.h"
#include "ui/send/waitrecverwidget.h"

namespace {
const int kMaxComment = 200;
// kGrey and kBlack differ only in text colour. The code compares comment_->styleSheet() with kGrey
// to know whether the hint is showing, so the two strings must stay different.
const QString kGrey =
    Palette::sheet("QTextEdit { background-color: @surface; border: none; padding: 5px; color: @hintText; }");
const QString kBlack =
    Palette::sheet("QTextEdit { background-color: @surface; border: none; padding: 5px; color: @text; }");
}  // namespace

SendFileWidget::SendFileWidget(QWidget* parent) : QDialog(parent) { build(); }

SendFileWidget::SendFileWidget(const QString& peerDevID, QWidget* parent)
    : QDialog(parent), mode_(2), peerDevId_(peerDevID)
{
    build();
}

void SendFileWidget::build()
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Every path that calls close therefore destroys the dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(300, 455);
    resize(300, 455);
    setObjectName("SendFileWidget");
    setStyleSheet(Palette::sheet("#SendFileWidget { background-color: @surface; }"));
    // Ctrl+W closes the dialog, while keyPressEvent blocks Escape.
    connect(new QShortcut(QKeySequence("Ctrl+W"), this), &QShortcut::activated, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 15);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    top->addStretch(1);
    picture_ = new QLabel(this);
    picture_->setFixedSize(35, 35);
    top->addWidget(picture_);
    title_ = new QLabel(this);
    title_->setFont(ScaledFont::title());
    title_->setAlignment(Qt::AlignCenter);
    title_->setFixedHeight(42);
    top->addWidget(title_);
    top->addStretch(1);
    layout->addLayout(top);
    picture_->setVisible(mode_ == 2);
    if (mode_ == 2) {
        const QPixmap pixmap = DevPixmapProvider::instance()->loadPixmap(peerDevId_);
        // The target is 35×35 times the pixmap's own ratio. For example, a ratio of 2 asks for
        // 70×70 device pixels.
        picture_->setPixmap(
            pixmap.scaled(QSize(35, 35) * pixmap.devicePixelRatio(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

    box_ = new SendFileListUnit(this);
    layout->addWidget(box_, 1);

    commentArea_ = new QWidget(this);
    auto* commentLayout = new QVBoxLayout(commentArea_);
    commentLayout->setContentsMargins(15, 0, 15, 0);
    commentLayout->setSpacing(0);
    commentCaption_ = new QLabel(commentArea_);
    commentCaption_->setFont(ScaledFont(10));
    commentCaption_->setFixedHeight(25);
    commentLayout->addWidget(commentCaption_);
    comment_ = new QTextEdit(commentArea_);
    comment_->setFont(ScaledFont(9));
    comment_->setFixedHeight(63);
    comment_->setStyleSheet(kGrey);
    // The filter swaps the hint for an empty editor on focus in and puts it back on focus out.
    comment_->installEventFilter(this);
    commentLayout->addWidget(comment_);
    counter_ = new QLabel(commentArea_);
    counter_->setObjectName("commentCounter");
    counter_->setFont(ScaledFont(10));
    counter_->setAlignment(Qt::AlignRight);
    commentLayout->addWidget(counter_);
    layout->addWidget(commentArea_);
    // Hidden until refreshSend finds mode_ 2 with at least one row.
    commentArea_->hide();
    connect(comment_, &QTextEdit::textChanged, this, &SendFileWidget::commentChanged);
    layout->addSpacing(15);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(15, 0, 15, 0);
    row->setSpacing(10);
    cancel_ = new QPushButton(this);
    send_ = new QPushButton(this);
    for (QPushButton* button : {cancel_, send_}) {
        button->setFixedHeight(40);
        button->setFont(ScaledFont(12));
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button, 1);
    }
    cancel_->setStyleSheet(Palette::sheet(
        "QPushButton { color: @textOnColour; background-color: @greyButton; border: none; border-radius: 2px; }"
        "QPushButton:hover { background-color: @greyButtonHover; }"));
    send_->setStyleSheet(Palette::sheet(
        "QPushButton { color: @textOnColour; background-color: @accent; border: none; border-radius: 2px; }"
        "QPushButton:hover { background-color: @accentHover; }"
        "QPushButton:disabled { background-color: @sendDisabled; }"));
    layout->addLayout(row);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::close);
    connect(send_, &QPushButton::clicked, this, &SendFileWidget::send);
    connect(box_, &SendFileListUnit::changed, this, &SendFileWidget::refreshSend);

    // The veil is not in any layout. send and resizeEvent place it over everything below the 42 px
    // title.
    loading_ = new CustomLoadingLabel(this);
    loading_->setGif(":/resource/common/loading_96.gif");
    loading_->setAlignment(Qt::AlignCenter);
    loading_->setStyleSheet(Palette::sheet("background-color: @loadingVeil;"));
    loading_->hide();
    retranslate();
    // The box is empty here, so Send starts disabled.
    refreshSend();
}

void SendFileWidget::retranslate()
{
    if (mode_ == 2) {
        const PeerDevContain peer = PeerDevSQLManager::instance()->read(peerDevId_);
        // A device missing from the database gets the title "Unknown".
        title_->setText(peer.isValid() ? peer.getDevName() : tr("Unknown"));
    } else {
        title_->setText(tr("Send Directly"));
    }
    setWindowTitle(title_->text());
    commentCaption_->setText(tr("With Comments"));
    // The hint is rewritten on a language change only when the editor holds no text of the user.
    // QSignalBlocker stops textChanged from firing for the hint, and commentChanged then runs once
    // below.
    if (comment_->toPlainText().isEmpty() || comment_->styleSheet() == kGrey) {
        QSignalBlocker block(comment_);
        comment_->setStyleSheet(kGrey);
        comment_->setPlainText(tr("Accept Now Or It Will Expire Soon!"));
    }
    commentChanged();
    cancel_->setText(tr("Cancel"));
    send_->setText(tr("Send"));
}

QString SendFileWidget::comment() const
{
    const QString text = comment_->toPlainText();
    // The hint or an empty editor yields the default message, so a push always carries a comment.
    return comment_->styleSheet() == kGrey || text.isEmpty() ? tr("Accept Now Or It Will Expire Soon!") : text;
}

void SendFileWidget::commentChanged()
{
    if (comment_->styleSheet() == kGrey) {
        counter_->setText(QString("0/%1").arg(kMaxComment));
        return;
    }
    // The loop removes one character before the cursor at a time, or from the end when the cursor
    // is at 0, until the text fits. For example, pasting 5 characters at position 10 into 198
    // leaves the cursor at 15 and 203 characters, so 3 pasted characters go. The blocker stops
    // these edits from re-entering this method.
    while (comment_->toPlainText().length() > kMaxComment) {
        QSignalBlocker block(comment_);
        QTextCursor cursor = comment_->textCursor();
        if (cursor.position() == 0)
            cursor.movePosition(QTextCursor::End);
        cursor.deletePreviousChar();
        comment_->setTextCursor(cursor);
    }
    counter_->setText(QString("%1/%2").arg(comment_->toPlainText().length()).arg(kMaxComment));
}

bool SendFileWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Only the grey hint is cleared on focus, so text the user has typed survives a later focus.
    if (watched == comment_ && event->type() == QEvent::FocusIn && comment_->styleSheet() == kGrey) {
        QSignalBlocker block(comment_);
        comment_->setStyleSheet(kBlack);
        comment_->clear();
        commentChanged();
    } else if (watched == comment_ && event->type() == QEvent::FocusOut && comment_->toPlainText().isEmpty()) {
        QSignalBlocker block(comment_);
        comment_->setStyleSheet(kGrey);
        comment_->setPlainText(tr("Accept Now Or It Will Expire Soon!"));
        commentChanged();
    }
    // The base result is returned, so the editor still receives its focus events.
    return QDialog::eventFilter(watched, event);
}

void SendFileWidget::addFileList(const QStringList& paths) { box_->addFiles(paths); }

void SendFileWidget::refreshSend()
{
    const bool any = box_->rowCount() > 0;
    // Send stays off during an adding, because box_->paths() would miss the rows still to come.
    send_->setEnabled(any && !box_->isUpdating());
    commentArea_->setVisible(mode_ == 2 && any);
}

QString SendFileWidget::validate(const TransFileStateList& list, bool push)
{
    if (list.count() == 0)
        return tr("No Files To Send");
    // The size limit applies only to a push. A send by key is not limited here.
    if (push && list.getFileSize() > kMaxPushBytes)
        return tr("The Maximum Size For Transfer Is 20GB");
    return QString();
}

void SendFileWidget::send()
{
    const TransFileStateList list = TransFileMaker::instance()->convert(box_->paths());
    const QString message = validate(list, mode_ == 2);
    if (!message.isEmpty()) {
        CustomPopUpWidget::ask(message, CustomPopUpWidget::CloseOnly);
        return;
    }
    if (mode_ == 0) {
        // The waiting window has the host window as its parent, so it outlives this dialog, which
        // deletes itself on close.
        auto* wait = new WaitRecverWidget(list, HostWindow::widget());
        wait->show();
        close();
        return;
    }
    // A push carries an empty key, and this dialog is handed to the sender as its receiver.
    Sender* sender = SendInvoker::instance()->create(peerDevId_, comment(), list, QString());
    sender->setSigRecver(this);
    sender->run();
    // Send is disabled under the veil, so the same list cannot be started twice.
    send_->setEnabled(false);
    loading_->setGeometry(0, 42, width(), height() - 42);
    loading_->show();
    loading_->raise();
    loading_->start();
}

// Empty: a push shows no key.
void SendFileWidget::recvKey(const QString&, const QString&) {}

void SendFileWidget::beginTrans()
{
    // began_ lets a later endTrans tell a finished transfer apart from one that never started.
    began_ = true;
    close();
}

void SendFileWidget::endTrans()
{
    if (!began_)
        CustomPopUpWidget::ask(tr("Unknown Error"), CustomPopUpWidget::CloseOnly);
    close();
}

void SendFileWidget::error(const QString& text)
{
    CustomPopUpWidget::ask(text, CustomPopUpWidget::CloseOnly);
    close();
}

void SendFileWidget::resizeEvent(QResizeEvent* event)
{
    // Keeps the veil covering the area below the title when the dialog is resized.
    loading_->setGeometry(0, 42, width(), height() - 42);
    QDialog::resizeEvent(event);
}

void SendFileWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void SendFileWidget::keyPressEvent(QKeyEvent* event)
{
    // Escape would close the window and lose the picked files.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void SendFileWidget::closeEvent(QCloseEvent* event)
{
    // Stops an adding in progress at its next path before the dialog is destroyed.
    box_->stop();
    emit sigClose();
    QDialog::closeEvent(event);
}
