/*
 * Shows the key of a send by key while it waits for a receiver. The constructor starts a direct
 * sender at once and shows a loading animation where the key will go. recvKey swaps in the key, a
 * QR code of the link if one came, and a countdown driven by timer_. The flags began_, cancelled_
 * and shared_ record how the wait ended: closeEvent asks before stopping only when none of them is
 * set, and endTrans and error stay silent once the user has cancelled or shared. shareLink hands
 * the same files to a relay upload window and cancels this sender.
 */
#include "ui/send/waitrecverwidget.h"

#include <qrencode.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "core/singleappinstance.h"
#include "ui/kit/customloadinglabel.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/palette.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/scaledfont.h"
#include "ui/send/sender.h"
#include "ui/send/sendinvoker.h"
#include "ui/share/shareloadingwidget.h"

WaitRecverWidget::WaitRecverWidget(const TransFileStateList& list, QWidget* parent) : QDialog(parent), list_(list)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // Wide enough for the key and, beside it, a QR code a phone reads from arm's length.
    setFixedSize(kWidth, 268);
    setObjectName("WaitRecverWidget");
    setStyleSheet(Palette::sheet("#WaitRecverWidget { background-color: @surface; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    title_ = new QLabel(this);
    title_->setFont(ScaledFont::title());
    title_->setFixedHeight(42);
    title_->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_);

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 20, 0, 0);
    bodyLayout->setSpacing(6);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(22);
    row->addStretch(1);
    keyLabel_ = new QLabel(body);
    QFont roboto = SingleAppInstance::getRobotoFont();
    roboto.setPointSize(35);
    keyLabel_->setFont(roboto);
    keyLabel_->setStyleSheet(Palette::sheet("color: @accent;"));
    keyLabel_->setFixedHeight(100);
    keyLabel_->setCursor(Qt::PointingHandCursor);
    keyLabel_->installEventFilter(this);
    row->addWidget(keyLabel_);
    qr_ = new QLabel(body);
    qr_->setFixedSize(kQrSize, kQrSize);
    qr_->setAlignment(Qt::AlignCenter);
    row->addWidget(qr_);
    row->addStretch(1);
    bodyLayout->addLayout(row);
    expiry_ = new QLabel(body);
    // Each sentence on a line of its own: a size that keeps the first one on one line.
    expiry_->setFont(ScaledFont::note());
    expiry_->setTextFormat(Qt::RichText);
    expiry_->setAlignment(Qt::AlignCenter);
    bodyLayout->addWidget(expiry_);
    bodyLayout->addStretch(1);
    // The loading label is not in the layout, so its geometry is set by hand below.
    loading_ = new CustomLoadingLabel(body);
    loading_->setGif(":/resource/common/loading_03.gif");
    loading_->setAlignment(Qt::AlignCenter);
    layout->addWidget(body, 1);

    share_ = new QPushButton(this);
    share_->setFont(ScaledFont(10));
    share_->setCursor(Qt::PointingHandCursor);
    share_->setIcon(QIcon(PictureLoader::load(":resource/common/sharelink_normal.png")));
    share_->setStyleSheet(
        Palette::sheet("QPushButton { color: @shareButtonText; border: none; background: transparent; }"));
    layout->addWidget(share_, 0, Qt::AlignHCenter);
    connect(share_, &QPushButton::clicked, this, &WaitRecverWidget::shareLink);
    share_->installEventFilter(this);

    // The key, the QR code and the expiry stay hidden until recvKey fills them.
    keyLabel_->hide();
    qr_->hide();
    expiry_->hide();
    loading_->setGeometry(0, 0, kWidth, 160);
    loading_->start();

    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &WaitRecverWidget::tick);
    setWindowTitle(tr("Waiting For Receiver"));
    title_->setText(tr("Waiting For Receiver"));
    share_->setText(tr("Share Link"));
    refreshExpiry();

    // The sender is started last, once every widget its callbacks touch exists.
    sender_ = SendInvoker::instance()->create(list_, false, QString());
    sender_->setSigRecver(this);
    sender_->run();
}

QString WaitRecverWidget::shownKey() const { return keyLabel_->text(); }

QString WaitRecverWidget::expiryText() const { return expiry_->text(); }

QPixmap WaitRecverWidget::qrPixmap() const { return qr_->pixmap(Qt::ReturnByValue); }

QImage WaitRecverWidget::makeQrImage(const QString& text, int moduleSize)
{
    const QByteArray data = text.toUtf8();
    // Version 0 lets libqrencode pick the smallest symbol that fits, and level L keeps the most
    // room for data.
    QRcode* code = QRcode_encodeString8bit(data.constData(), 0, QR_ECLEVEL_L);
    if (!code)
        return QImage();
    // code->data holds width × width bytes in rows, and the low bit of each byte marks a dark
    // module. For example, n = 25 and moduleSize = 4 give a 100×100 image.
    const int n = code->width;
    QImage image(n * moduleSize, n * moduleSize, QImage::Format_RGB32);
    image.fill(Palette::qrLight());
    QPainter painter(&image);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                painter.fillRect(x * moduleSize, y * moduleSize, moduleSize, moduleSize, Palette::qrDark());
    painter.end();
    QRcode_free(code);
    return image;
}

QPixmap WaitRecverWidget::qrFor(const QString& text, int side, qreal ratio)
{
    // At 1 px per module, the probe's width equals the number of modules per side.
    const QImage probe = makeQrImage(text, 1);
    if (probe.isNull())
        return QPixmap();
    // Whole device pixels per module: a code scaled by a fraction has modules of two widths, which
    // scanners read less well.
    const int module = qMax(1, int(side * ratio) / probe.width());
    QPixmap pixmap = QPixmap::fromImage(makeQrImage(text, module));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

void WaitRecverWidget::recvKey(const QString& key, const QString& link)
{
    key_ = key;
    QString shown = key;
    // For example, "123456" shows as "123 456", and "12345" as "12 345". copyKey strips the space
    // again.
    shown.insert(key.length() / 2, ' ');
    keyLabel_->setText(shown);
    keyLabel_->show();
    loading_->stop();
    loading_->hide();
    expiry_->show();
    // The QR code stays hidden when the link is empty or encoding fails.
    if (!link.isEmpty()) {
        const QPixmap pixmap = qrFor(link, kQrSize, devicePixelRatioF());
        if (!pixmap.isNull()) {
            qr_->setPixmap(pixmap);
            qr_->show();
        }
    }
    // The service decides how long a key lives; ten minutes only when it did not say.
    const QDateTime expiry = sender_ ? sender_->keyExpiry() : QDateTime();
    const QDateTime now = QDateTime::currentDateTime();
    deadline_ = expiry.isValid() && expiry > now ? expiry : now.addSecs(600);
    // For example, a deadline 90 s away gives 90, which shows as "01:30".
    remaining_ = int(qMax<qint64>(0, now.secsTo(deadline_)));
    refreshExpiry();
    timer_.start();
}

void WaitRecverWidget::tick()
{
    // Counted from the deadline, not by ticks, so a busy or suspended machine does not fall behind.
    remaining_ = int(qMax<qint64>(0, QDateTime::currentDateTime().secsTo(deadline_)));
    refreshExpiry();
    // The timer stops at 0, and the text stays at "00:00".
    if (remaining_ == 0)
        timer_.stop();
}

void WaitRecverWidget::refreshExpiry()
{
    // Minutes and seconds are padded to two digits. For example, 605 s becomes "10:05".
    const QString time =
        QString("%1:%2").arg(remaining_ / 60, 2, 10, QChar('0')).arg(remaining_ % 60, 2, 10, QChar('0'));
    // The translated text goes through Palette::sheet for its @ colour names before %1 gets the
    // time.
    expiry_->setText(
        Palette::sheet(
            tr("<font color=@text>Please Let The Receiver Know The 6-Digit Key.<br></font><font "
               "color=@secondaryText>After (</font><font color=@accent>%1</font><font color=@secondaryText>) The "
               "6-Digit Key Will Expire.</font>"))
            .arg(time));
}

void WaitRecverWidget::copyKey()
{
    QString plain = key_;
    // The space is removed, so the clipboard gets the bare key.
    plain.remove(' ');
    QApplication::clipboard()->setText(plain);
    QToolTip::showText(QCursor::pos(), tr("The Key Has Been Copied To Clipboard!"), this);
}

bool WaitRecverWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == keyLabel_ && event->type() == QEvent::MouseButtonRelease)
        copyKey();
    if (watched == share_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
        share_->setIcon(
            QIcon(PictureLoader::load(event->type() == QEvent::Enter ? ":resource/common/sharelink_focus.png"
                                                                     : ":resource/common/sharelink_normal.png")));
    return QDialog::eventFilter(watched, event);
}

void WaitRecverWidget::shareLink()
{
    // The same files go through the relay for a link; this key send is not needed any more and
    // ends without a word.
    shared_ = true;
    // The share window gets this dialog's parent and position, because this dialog deletes itself
    // on close.
    auto* loading = new ShareLoadingWidget(list_, parentWidget());
    loading->show(pos());
    // shared_ is already set, so the closeEvent that close triggers accepts without asking.
    if (sender_)
        sender_->userCancel(true);
    close();
}

void WaitRecverWidget::beginTrans()
{
    began_ = true;
    // Any open stop question is answered first, so it does not outlive this dialog.
    if (question_)
        question_->answer(0);
    close();
}

void WaitRecverWidget::endTrans()
{
    // The error popup appears only when the transfer never began and the user neither cancelled
    // nor shared.
    if (!began_ && !cancelled_ && !shared_)
        CustomPopUpWidget::ask(tr("unknown Error"), CustomPopUpWidget::CloseOnly);
    // Set so closeEvent accepts without asking.
    began_ = true;
    close();
}

void WaitRecverWidget::error(const QString& text)
{
    // After a cancel or a share, the error is expected and the dialog just closes.
    if (cancelled_ || shared_) {
        close();
        return;
    }
    if (question_)
        question_->answer(0);
    // Set before the popup, so closeEvent accepts without asking whether to stop.
    cancelled_ = true;
    CustomPopUpWidget::ask(text, CustomPopUpWidget::CloseOnly);
    close();
}

bool WaitRecverWidget::askToStop()
{
    // question_ is handed to askTracked, and beginTrans and error answer it when it is set.
    return CustomPopUpWidget::askTracked(tr("Do You Want To Stop The File Transfer?"), question_, this);
}

void WaitRecverWidget::keyPressEvent(QKeyEvent* event)
{
    // Escape goes through close, so closeEvent still asks before a running wait is stopped.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void WaitRecverWidget::closeEvent(QCloseEvent* event)
{
    if (began_ || cancelled_ || shared_) {
        timer_.stop();
        event->accept();
        return;
    }
    // A refusal keeps the dialog open and the sender running.
    if (!askToStop()) {
        event->ignore();
        return;
    }
    // Set before the cancel, so an error or endTrans that follows closes silently.
    cancelled_ = true;
    timer_.stop();
    if (sender_)
        sender_->userCancel(true);
    event->accept();
}

void WaitRecverWidget::changeEvent(QEvent* event)
{
    // The expiry text is rebuilt, so the countdown sentence switches language before the next
    // tick.
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(tr("Waiting For Receiver"));
        title_->setText(tr("Waiting For Receiver"));
        share_->setText(tr("Share Link"));
        refreshExpiry();
    }
    QDialog::changeEvent(event);
}
