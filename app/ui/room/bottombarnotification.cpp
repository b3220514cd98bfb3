/*
 * Shows how long a pushed key has left and a Receive button, and drives the receive through a
 * Receiver whose results come back into this widget's slots. A one-minute timer refreshes the
 * countdown and hides the button once the key has expired. The receiving_ flag stops a second
 * receive from starting while one is under way. The removed_ flag stops any action after the card
 * is gone. Both beginTrans and endTrans delete the notification row, drop its toast and ask the
 * timeline to remove the card.
 */
#include "ui/room/bottombarnotification.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "core/mydevlistmanager.h"
#include "ui/receive/recvfolderchecker.h"
#include "db/notificationsqlmanager.h"
#include "ui/room/cardtextbutton.h"
#include "ui/room/exptimetext.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/receive/receiveinvoker.h"
#include "ui/receive/receiver.h"
#include "ui/toast/toastmanager.h"

BottomBarNotification::BottomBarNotification(const NotificationContain& n, QWidget* parent) : QWidget(parent), n_(n)
{
    setFixedHeight(34);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    exp_ = new QLabel(this);
    exp_->setFont(ScaledFont::note());
    exp_->setStyleSheet(Palette::sheet("color:@secondaryText"));
    exp_->setTextFormat(Qt::RichText);
    exp_->setContentsMargins(0, 0, 7, 8);
    exp_->setAlignment(Qt::AlignBottom);
    layout->addWidget(exp_, 0, Qt::AlignBottom);
    receive_ = new CardTextButton(tr("Receive"), 12, Palette::receiveType(), Palette::receiveTypeHover(), this);
    receive_->setObjectName("receiveButton");
    connect(receive_, &QPushButton::clicked, this, &BottomBarNotification::receivePushed);
    layout->addWidget(receive_, 0, Qt::AlignVCenter);

    timer_ = new QTimer(this);
    timer_->setInterval(60000);
    connect(timer_, &QTimer::timeout, this, &BottomBarNotification::expUpdate);
    const qint64 left = n_.getKeyInfo().getRemainSec();
    exp_->setText(ExpTimeText::text(left));
    // A key that has already expired shows "Expired" with no Receive button, and its timer is
    // never started.
    if (left < 1) {
        receive_->hide();
        return;
    }
    timer_->start();
    // For the user's own devices the receive starts without a click. The zero-delay single shot
    // runs it after the constructor returns, once the caller has been able to connect loading and
    // removeCard.
    if (MyDevListManager::instance()->isContain(n_.getPeerDev()))
        QTimer::singleShot(0, this, &BottomBarNotification::receivePushed);
}

QString BottomBarNotification::expText() const { return exp_->text(); }

bool BottomBarNotification::isReceiveVisible() const { return !receive_->isHidden(); }

void BottomBarNotification::expUpdate()
{
    // Remaining seconds are read again on each tick. Below one second the timer stops and the
    // button hides, the same end state the constructor gives an expired key.
    const qint64 left = n_.getKeyInfo().getRemainSec();
    if (left < 1)
        timer_->stop();
    exp_->setText(ExpTimeText::text(left));
    if (left < 1)
        receive_->hide();
}

void BottomBarNotification::receivePushed()
{
    // The flags are checked first so that a click during a receive, or after removal, does
    // nothing. A failed folder check only clears receiving_ again, so the button can be pushed
    // later.
    if (receiving_ || removed_)
        return;
    receiving_ = true;
    if (!RecvFolderChecker::instance()->check()) {
        receiving_ = false;
        return;
    }
    Receiver* receiver = ReceiveInvoker::instance()->create(n_.getKey(), n_.getComment());
    // The receiver is given this widget as its signal receiver; its start, end and error reports
    // arrive in the slots below.
    receiver->setSigRecver(this);
    receiver->setDevID(n_.getPeerDev());
    receiver->setKeyExpiry(n_.getExpTime());
    // Loading first: a receiver that cannot start reports its error from run() itself.
    emit loading(true);
    receiver->run();
}

// Once a transfer has begun, the notification has done its job, so starting and ending both remove
// it.
void BottomBarNotification::beginTrans() { remove(); }

void BottomBarNotification::endTrans() { remove(); }

// Errors after removal are dropped. Otherwise the text is shown in a close-only popup, receiving_
// is cleared so the user can try again, and the loading cover is taken down.
void BottomBarNotification::error(const QString& text)
{
    if (removed_)
        return;
    CustomPopUpWidget::ask(text, CustomPopUpWidget::CloseOnly);
    receiving_ = false;
    emit loading(false);
}

void BottomBarNotification::remove()
{
    // removed_ is set before anything else, so beginTrans followed by endTrans deletes the row,
    // removes the toast and emits removeCard only once.
    if (removed_)
        return;
    removed_ = true;
    NotificationSQLManager::instance()->del(n_.getID());
    ToastManager::instance()->remove(n_.getKey());
    emit removeCard();
}

void BottomBarNotification::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect().adjusted(1, 1, -1, -1), Palette::barBackground());
    painter.setPen(Palette::cardFrame());
    painter.drawLine(0, 0, width(), 0);
}
