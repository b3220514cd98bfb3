/*
 * Builds the top card of the device list: the user box and share state on top, the send and
 * receive pill buttons, and a caption with a refresh button, all painted over a centred picture.
 * Send reuses one non-modal window while it exists, receive runs a modal dialog, and refresh asks
 * the registered list to reload. Texts are set in retranslate and set again on every language
 * change.
 */
#include "ui/home/masterhomeitem.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/kit/custombutton.h"
#include "ui/kit/palette.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/scaledfont.h"
#include "ui/home/devicelist.h"
#include "ui/kit/hostwindow.h"
#include "ui/receive/receivewidget.h"
#include "ui/send/sendfilewidget.h"
#include "ui/share/sharestate.h"
#include "ui/home/userinfowidget.h"

namespace {
// A transparent outlined button, 34 px high so that its 16 px radius makes both ends round; it
// never takes focus.
QPushButton* pillButton(const QString& icon, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIcon(QIcon(PictureLoader::load(icon)));
    button->setIconSize(QSize(16, 16));
    button->setFont(ScaledFont(12, false, true));
    button->setFixedHeight(34);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(Palette::sheet(
        "QPushButton { color: @textOnColour; background-color: transparent; border: 1px solid @textOnColour;"
        " border-radius: 16px; padding: 0px 10px; }"
        "QPushButton:hover, QPushButton:pressed { background-color: @glassHover; }"));
    return button;
}
}  // namespace

MasterHomeItem::MasterHomeItem(QWidget* parent) : CustomItem(parent)
{
    setFixedHeight(kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(0);

    auto* top = new QHBoxLayout();
    top->setSpacing(0);
    top->addWidget(UserInfoWidget::instance(this), 0, Qt::AlignLeft | Qt::AlignVCenter);
    top->addStretch(1);
    shareState_ = new ShareState(this);
    top->addWidget(shareState_, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(top);
    // Fixed gap between the top row and the buttons; the stretch after the buttons pushes the
    // caption row to the bottom.
    layout->addSpacing(22);

    auto* middle = new QHBoxLayout();
    middle->setSpacing(15);
    send_ = pillButton(":resource/common/icon_send_plane.png", this);
    receive_ = pillButton(":resource/common/icon_download.png", this);
    middle->addWidget(send_);
    middle->addWidget(receive_);
    layout->addLayout(middle);
    layout->addStretch(1);

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(2, 0, 0, 6);
    caption_ = new QLabel(this);
    caption_->setFont(ScaledFont(10));
    caption_->setStyleSheet(Palette::sheet("color: @homeCaption;"));
    bottom->addWidget(caption_, 1, Qt::AlignVCenter);
    refresh_ =
        new CustomButton(":resource/master/ic_refresh_normal.png", ":resource/master/ic_refresh_focus.png", this);
    refresh_->setTrackingCursor(true);
    bottom->addWidget(refresh_, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(bottom);

    connect(send_, &QPushButton::clicked, this, &MasterHomeItem::openSend);
    connect(receive_, &QPushButton::clicked, this, &MasterHomeItem::openReceive);
    connect(refresh_, &QPushButton::clicked, this, &MasterHomeItem::refresh);
    // Called once here so the texts are there before any language change.
    retranslate();
}

QSize MasterHomeItem::sizeHint() const { return QSize(kWidth, kHeight); }

void MasterHomeItem::retranslate()
{
    send_->setText(tr("SEND"));
    receive_->setText(tr("RECEIVE"));
    caption_->setText(tr("Send to Devices"));
}

void MasterHomeItem::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    CustomItem::changeEvent(event);
}

void MasterHomeItem::openSend()
{
    // The QPointer empties once the send window is destroyed, after which a new one is built;
    // while it lives it is restored, raised and focused instead of opened twice.
    if (sendWindow_) {
        sendWindow_->showNormal();
        sendWindow_->raise();
        sendWindow_->activateWindow();
        return;
    }
    sendWindow_ = new SendFileWidget(HostWindow::widget());
    sendWindow_->show();
}

void MasterHomeItem::openReceive()
{
    // A modal dialog on the stack: exec blocks until it closes, and the dialog is destroyed on
    // return.
    ReceiveWidget dialog(HostWindow::widget());
    dialog.exec();
}

void MasterHomeItem::refresh()
{
    // The button rests while the list is built again, so a reload is seen even when the list
    // does not change.
    refresh_->setEnabled(false);
    if (DeviceList* list = DeviceList::existing())
        list->reload();
    // After 600 ms the button works again; the timer uses the button as its context, so it does
    // not fire if the button is gone.
    QTimer::singleShot(600, refresh_, [button = refresh_] { button->setEnabled(true); });
}

void MasterHomeItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::barBackground());
    const QPixmap picture = PictureLoader::load(":resource/master/img_main.png");
    const QSize size = picture.size() / picture.devicePixelRatio();
    // The picture is centred horizontally at the top over the bar colour, and a divider draws the
    // bottom pixel row.
    painter.drawPixmap(QRect(QPoint((width() - size.width()) / 2, 0), size), picture);
    painter.setPen(Palette::divider());
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
