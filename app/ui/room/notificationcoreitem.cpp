/*
 * Assembles a notification card: the top band in row 0, the middle and bottom bands in row 1, and
 * a CardCover sharing row 1. When the bottom band signals loading, the cover and the top band
 * switch together. The card paints its own fill and one-pixel frame.
 */
#include "ui/room/notificationcoreitem.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/kit/palette.h"
#include "ui/room/bottombarnotification.h"
#include "ui/room/cardcover.h"
#include "ui/room/middlebarnotification.h"
#include "ui/room/topbarnotification.h"

NotificationCoreItem::NotificationCoreItem(const NotificationContain& n, QWidget* parent) : CustomItem(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    top_ = new TopBarNotification(this);
    grid->addWidget(top_, 0, 0);
    auto* lower = new QVBoxLayout();
    lower->setSpacing(0);
    middle_ = new MiddleBarNotification(n, this);
    bottom_ = new BottomBarNotification(n, this);
    lower->addWidget(middle_);
    lower->addWidget(bottom_);
    grid->addLayout(lower, 1, 0);
    // The cover lies over the lower bands inside their 1-pixel margins, so the card's frame stays
    // drawn around it while it loads.
    cover_ = new CardCover(this);
    auto* coverBox = new QVBoxLayout();
    coverBox->setContentsMargins(1, 1, 1, 1);
    coverBox->addWidget(cover_);
    grid->addLayout(coverBox, 1, 0);
    connect(bottom_, &BottomBarNotification::loading, this, &NotificationCoreItem::setLoading);
}

void NotificationCoreItem::setLoading(bool on)
{
    cover_->setLoading(on);
    top_->setLoading(on);
}

// Loading is judged only by whether the cover is hidden, with no separate flag.
bool NotificationCoreItem::isLoading() const { return !cover_->isHidden(); }

void NotificationCoreItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::surface());
    painter.setPen(Palette::cardFrame());
    // The rect is shrunk by one pixel so the right and bottom edges of the outline land inside the
    // widget. For a 200×100 card the frame runs from 0 to 199 and from 0 to 99.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
