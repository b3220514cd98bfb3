/*
 * Builds the room header from a name label and a delete button. The name is filled from the peer
 * table. After a confirmed delete, the header removes the device's history, its received shares
 * and its notifications from storage, then emits historyDeleted so the owner can drop the rows it
 * shows.
 */
#include "ui/room/roomtopbar.h"

#include <QHBoxLayout>
#include <QLabel>

#include "db/historymanager.h"
#include "db/notificationsqlmanager.h"
#include "db/peerdevsqlmanager.h"
#include "ui/kit/custombutton.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"

RoomTopBar::RoomTopBar(const QString& devID, QWidget* parent) : QWidget(parent), devId_(devID)
{
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 0, 18, 0);
    name_ = new QLabel(this);
    name_->setFont(ScaledFont(12));
    name_->setStyleSheet(Palette::sheet("color: @titleText;"));
    delete_ = new CustomButton(":resource/room/delete_focus.png", ":resource/room/delete_focus.png", this);
    delete_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(name_, 1);
    layout->addWidget(delete_);
    connect(delete_, &QPushButton::clicked, this, &RoomTopBar::askDelete);
    // The name is read once here; SlaveDevView::updateDevView calls refresh() again when the peer
    // record may have changed.
    refresh();
}

void RoomTopBar::refresh()
{
    const PeerDevContain peer = PeerDevSQLManager::instance()->read(devId_);
    QString name = peer.getProfile();
    // The profile name comes first, then the device name, then a translated placeholder when both
    // are empty.
    if (name.isEmpty())
        name = peer.getDevName();
    name_->setText(name.isEmpty() ? tr("Unknown") : name);
}

void RoomTopBar::askDelete()
{
    // Any answer from the popup other than 1 returns without deleting anything.
    if (CustomPopUpWidget::ask(tr("Are You Sure You Want To Delete All History?"), CustomPopUpWidget::YesNo) != 1)
        return;
    HistoryManager::instance()->del(devId_);
    HistoryManager::instance()->delRecvShare(devId_);
    NotificationSQLManager::instance()->del(devId_);
    emit historyDeleted();
}
