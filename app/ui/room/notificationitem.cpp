/*
 * Places a notification card in a room row: the card stretching on the left, then its time, then a
 * fixed 125-pixel spacer. The top band's delete asks first and then removes both the stored row
 * and the card. The bottom band's removeCard drops only the widget and leaves the stored row
 * untouched.
 */
#include "ui/room/notificationitem.h"

#include <QGridLayout>

#include "db/notificationsqlmanager.h"
#include "ui/room/bottombarnotification.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/room/notificationcoreitem.h"
#include "ui/room/rooms.h"
#include "ui/room/timebar.h"
#include "ui/room/topbarnotification.h"

NotificationItem::NotificationItem(const NotificationContain& n, QWidget* parent)
    : CustomItem(parent), time_(n.getTime()), id_(n.getID()), peerDev_(n.getPeerDev())
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 8, 14, 8);
    grid->setSpacing(0);
    core_ = new NotificationCoreItem(n, this);
    grid->addWidget(core_, 0, 0);
    grid->setColumnStretch(0, 1);
    grid->addWidget(new TimeBar(time_, 10, Qt::AlignLeft, this), 0, 1);
    grid->addItem(new QSpacerItem(125, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 2);
    connect(core_->topBar(), &TopBarNotification::removePushed, this, &NotificationItem::removePushed);
    connect(core_->bottomBar(), &BottomBarNotification::removeCard, this, [this] { remove(); });
}

void NotificationItem::removePushed()
{
    // Any answer other than 1 leaves the card and the row untouched.
    if (CustomPopUpWidget::ask(tr("Are You Sure You Want To Delete The Incoming File?"), CustomPopUpWidget::YesNo) != 1)
        return;
    NotificationSQLManager::instance()->del(id_);
    remove();
    // Rooms may not exist, so the date refresh is done only when it does.
    if (Rooms* slave = Rooms::existing())
        slave->refreshDateItem();
}
