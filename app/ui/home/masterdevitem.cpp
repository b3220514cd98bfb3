/*
 * Draws one device entry and keeps it current. Database change signals for this device, or an
 * empty id meaning any device, only set a pending flag and queue one refresh; room state updates
 * refresh at once. refresh reads the badge, the last time, the progress line, the unseen comment
 * and share-link expiry, then works out the next moment the entry would change by time alone and
 * emits refreshed. When the last time has moved, the registered list is asked to resort the entry
 * after the current call returns. Clicks select the device through that list or open its menu.
 */
#include "ui/home/masterdevitem.h"

#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "core/singleappinstance.h"
#include "db/dbchanges.h"
#include "db/devpixmapprovider.h"
#include "db/historymanager.h"
#include "db/notificationsqlmanager.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/scaledfont.h"
#include "ui/kit/timeformatprovider.h"
#include "ui/home/devicelist.h"
#include "ui/home/mastermenu.h"
#include "ui/room/rooms.h"
#include "ui/slavestateprovider.h"

namespace {
// Side in pixels of the square that holds the round device picture.
const int kPicture = 44;
}

MasterDevItem::MasterDevItem(const QString& devID, bool my, QWidget* parent)
    : CustomItem(parent), devId_(devID), my_(my)
{
    setFixedHeight(kHeight);
    progress_ = new QLabel(this);
    // The movie has the label as its Qt parent, so it is deleted with it; it runs only while a
    // transfer does, as set in refresh.
    auto* movie = new QMovie(":resource/room/progress_bar.gif", QByteArray(), progress_);
    progress_->setMovie(movie);
    progress_->setScaledContents(true);
    progress_->hide();
    // Room state changes refresh at once, while the database signals below go through
    // refreshLater.
    connect(SlaveStateProvider::instance(), &SlaveStateProvider::stateUpdated, this, &MasterDevItem::onStateUpdated);
    DbChanges* changes = DbChanges::instance();
    connect(changes, &DbChanges::peerChanged, this, &MasterDevItem::onPeerChanged);
    connect(changes, &DbChanges::historyChanged, this, &MasterDevItem::onRoomChanged);
    connect(changes, &DbChanges::notificationChanged, this, &MasterDevItem::onRoomChanged);
    readPeer();
    // Seeds the last time so that a later refresh resorts only when the room's time has moved
    // since the entry was built; with no room pane it comes from storage.
    lastTime_ = Rooms::existing() ? Rooms::existing()->getLastItemTime(devId_) : Rooms::lastStoredTime(devId_);
}

// The own device always groups as KIND_MY; otherwise the peer table's type value is used unchanged
// as the Kind number compared in paintEvent.
int MasterDevItem::kind() const { return my_ ? int(KIND_MY) : int(PeerDevSQLManager::instance()->getType(devId_)); }

void MasterDevItem::readPeer()
{
    // Names and the push flag are cached here; refresh does not read them again, so only the
    // constructor and a pending peer change update them.
    const PeerDevContain peer = PeerDevSQLManager::instance()->read(devId_);
    osType_ = peer.getOSType();
    profile_ = peer.getProfile();
    devName_ = peer.getDevName();
    canPush_ = peer.getHasPushID();
    update();
}

void MasterDevItem::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

// For example, 100 gives "+99" and 7 gives "7"; refresh never shows a count badge for a count
// below 1.
QString MasterDevItem::countText(int count) { return count > 99 ? QString("+99") : QString::number(count); }

QString MasterDevItem::lastTimeText(const QDateTime& time, const QDateTime& now)
{
    // An invalid time or the epoch start counts as no time, which leaves the column empty.
    if (!time.isValid() || time.toSecsSinceEpoch() == 0)
        return {};
    if (time.date() == now.date())
        return TimeFormatProvider::instance()->getTime(time);
    return time.toString("MM/dd");
}

void MasterDevItem::refresh()
{
    // One "now" serves every query, so the counts, the expiries and the next change agree with
    // each other.
    const QDateTime now = QDateTime::currentDateTime();
    Rooms* slave = Rooms::existing();
    // Shown means this device's room is the current view, so its notifications are already seen
    // and its comment is consumed below.
    const bool shown = slave && slave->isCurrentView(devId_);

    const int count = NotificationSQLManager::instance()->unShowCount(devId_, now);
    const int resumable = HistoryManager::instance()->readResumedCount(devId_, now);
    // With the room open or nothing unseen, the badge can only be a warning, and only when a
    // transfer is resumable. Otherwise the count shows, e.g. 3 unseen notes give "3".
    if (shown || count < 1) {
        badge_ = resumable > 0 ? BADGE_WARNING : BADGE_NONE;
    } else {
        badge_ = BADGE_COUNT;
        if (resumable > 0) {
            // A failed transfer newer than the last notification is what needs the user.
            const HistoryContain failed = HistoryManager::instance()->readFailedLast(devId_, now);
            const NotificationContain note = NotificationSQLManager::instance()->readLast(devId_);
            // Both rows must exist; a resumable failure with no notification keeps the count
            // badge.
            if (failed.isValid() && note.isValid() && note.getTime() < failed.getTime())
                badge_ = BADGE_WARNING;
        }
    }
    badgeText_ = badge_ == BADGE_COUNT ? countText(count) : QString();

    // shownTime_ is both the value drawn in the time column and the one resortIfMoved compares
    // with lastTime_.
    shownTime_ = slave ? slave->getLastItemTime(devId_) : Rooms::lastStoredTime(devId_);

    // The progress line shows only while the open room pane reports a transfer for this device, so
    // with no room pane it stays hidden.
    const bool running = slave && slave->isTransTask(devId_);
    progress_->setVisible(running);
    if (running)
        progress_->movie()->start();
    else
        progress_->movie()->stop();

    PeerDevSQLManager* peers = PeerDevSQLManager::instance();
    comment_ = peers->getLastComment(devId_);
    // Cleared only when there is something to clear: the write is reported back to this entry.
    if (shown && !comment_.isEmpty()) {
        // The comment is consumed once read in the open room: it is written empty in the table and
        // dropped here, so the second line falls back to the device name.
        peers->updateLastComment(devId_, "");
        comment_.clear();
    }
    update();

    // A share-link device past its life is hidden in the peer table, with the write skipped when
    // it is already hidden, and then dropped from the list.
    if (!my_ && peers->getType(devId_) == PeerDevSQLManager::DEV_SHARELINK) {
        const QDateTime created = peers->getCreateTime(devId_);
        if (created.isValid() && created.secsTo(now) > PeerDevSQLManager::kShareLinkLifeSecs) {
            if (!peers->getHide(devId_))
                peers->updateHide(devId_, true);
            // Out of the list once this refresh has returned to its caller.
            QTimer::singleShot(0, qApp, [id = devId_] {
                if (DeviceList* list = DeviceList::existing())
                    list->removeDevice(id);
            });
        }
    }
    // Computed after shownTime_ is updated, because the midnight rule depends on it.
    nextTimeChange_ = findNextTimeChange(now);
    emit refreshed();
}

QDateTime MasterDevItem::findNextTimeChange(const QDateTime& now) const
{
    QDateTime next;
    // Keeps the earliest valid time strictly after now; past or invalid times are ignored.
    auto consider = [&](const QDateTime& t) {
        if (t.isValid() && t > now && (!next.isValid() || t < next))
            next = t;
    };
    // A notification that expires leaves the count; a key that expires ends a resumable transfer.
    consider(NotificationSQLManager::instance()->nextExpiry(devId_, now));
    consider(HistoryManager::instance()->nextResumableExpiry(devId_, now));
    // Today's time of day becomes a date at midnight.
    if (shownTime_.isValid() && shownTime_.toSecsSinceEpoch() != 0 && shownTime_.date() == now.date())
        consider(QDateTime(now.date().addDays(1), QTime(0, 0)));
    PeerDevSQLManager* peers = PeerDevSQLManager::instance();
    if (!my_ && peers->getType(devId_) == PeerDevSQLManager::DEV_SHARELINK)
        consider(peers->getCreateTime(devId_).addSecs(PeerDevSQLManager::kShareLinkLifeSecs + 1));
    return next;
}

void MasterDevItem::onStateUpdated(const QString& devID)
{
    if (devID != devId_)
        return;
    refresh();
    resortIfMoved();
}

void MasterDevItem::onPeerChanged(const QString& devID)
{
    // An empty id stands for a change to any device and so also reaches this entry.
    if (!devID.isEmpty() && devID != devId_)
        return;
    // Only peer changes read names again; the flag waits until the queued refresh runs.
    peerPending_ = true;
    refreshLater();
}

void MasterDevItem::onRoomChanged(const QString& devID)
{
    if (!devID.isEmpty() && devID != devId_)
        return;
    refreshLater();
}

// A transfer's history entry arrives as several writes; they make one refresh, after the writer
// is done.
void MasterDevItem::refreshLater()
{
    // A refresh that is already queued covers this change too.
    if (refreshPending_)
        return;
    refreshPending_ = true;
    // Queued, so it runs only after the current writer has returned to the event loop.
    QMetaObject::invokeMethod(this, &MasterDevItem::refreshPending, Qt::QueuedConnection);
}

void MasterDevItem::refreshPending()
{
    // Cleared first, so a change reported during this refresh queues a new one.
    refreshPending_ = false;
    if (peerPending_) {
        peerPending_ = false;
        readPeer();
    }
    refresh();
    resortIfMoved();
}

void MasterDevItem::resortIfMoved()
{
    // Equal times mean the entry's place in the list cannot have changed.
    if (shownTime_ == lastTime_)
        return;
    lastTime_ = shownTime_;
    // Deferred, so the list does not move this entry while its own slot or refresh is still
    // running.
    QTimer::singleShot(0, qApp, [id = devId_] {
        if (DeviceList* list = DeviceList::existing())
            list->resort(id);
    });
}

QString MasterDevItem::timeText() const { return lastTimeText(shownTime_, QDateTime::currentDateTime()); }

QString MasterDevItem::profileText() const
{
    if (!profile_.isEmpty())
        return profile_;
    // Profile name first, then device name, then "Unknown".
    return devName_.isEmpty() ? tr("Unknown") : devName_;
}

QString MasterDevItem::secondLineText() const
{
    if (comment_.isEmpty())
        return devName_;
    QString text = comment_;
    // Line breaks become spaces so that a multi-line comment fits the single elided line; "\r\n"
    // goes first so that a Windows break gives one space, not two.
    text.replace("\r\n", " ").replace("\n", " ");
    return text;
}

// isHidden rather than isVisible, so the answer does not depend on whether the entry itself is on
// screen.
bool MasterDevItem::isProgressVisible() const { return !progress_->isHidden(); }

void MasterDevItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), selected_ ? QColor("#f0f0f0") : Qt::white);
    painter.setPen(QColor("#efefef"));
    painter.drawLine(15, height() - 1, width() - 15, height() - 1);

    // The picture square sits 15 px from the left and is centred vertically: with a height of 71
    // its top is at (71-44)/2 = 13.
    const QRect picture(15, (height() - kPicture) / 2, kPicture, kPicture);
    QPainterPath circle;
    circle.addEllipse(picture);
    painter.save();
    painter.setClipPath(circle);
    painter.drawPixmap(picture, DevPixmapProvider::instance()->loadPixmap(devId_));
    painter.restore();
    QString icon;
    switch (kind()) {
    case KIND_MY: icon = ":/resource/master/ic_my.png"; break;
    case KIND_SHARELINK: icon = ":/resource/master/ic_link.png"; break;
    case KIND_NEARBY: icon = ":/resource/master/ic_local.png"; break;
    default: break;
    }
    if (!icon.isEmpty()) {
        const QPixmap kindIcon = PictureLoader::load(icon);
        const QSize size = kindIcon.size() / kindIcon.devicePixelRatio();
        // The kind icon is anchored at the picture's bottom-right corner and overlaps it.
        painter.drawPixmap(QRect(picture.bottomRight() - QPoint(size.width() - 2, size.height() - 2), size), kindIcon);
    }

    // Text starts 6 px right of the picture: picture.right() is 58, so 58 + 1 + 6 = 65.
    const int textLeft = picture.right() + 1 + 6;
    const int right = width() - 15;
    const ScaledFont small(9);
    painter.setFont(small);
    painter.setPen(QColor("#929292"));
    const QString time = timeText();
    const int timeWidth = QFontMetrics(small).horizontalAdvance(time);
    painter.drawText(QRect(right - timeWidth, 10, timeWidth, 16), Qt::AlignRight | Qt::AlignVCenter, time);

    const ScaledFont nameFont(11);
    painter.setFont(nameFont);
    painter.setPen(QColor("#010101"));
    // The name leaves room for the time plus an 8 px gap, and its width becomes 0 rather than
    // negative on narrow entries.
    const int nameWidth = qMax(0, right - timeWidth - 8 - textLeft);
    painter.drawText(QRect(textLeft, 14, nameWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(nameFont).elidedText(profileText(), Qt::ElideRight, nameWidth));
    painter.setFont(small);
    painter.setPen(QColor("#929292"));
    // The second line keeps a fixed 132 px inset from the full width, so it stays clear of the
    // badge drawn at the right of the same row.
    const int lineWidth = qMax(0, width() - 132);
    painter.drawText(QRect(textLeft, 14 + 20 + 5, lineWidth, 13), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(small).elidedText(secondLineText(), Qt::ElideRight, lineWidth));

    if (badge_ == BADGE_WARNING) {
        const QPixmap sign = PictureLoader::load(":/resource/room/exclamation.png");
        const QSize size = sign.size() / sign.devicePixelRatio();
        painter.drawPixmap(QRect(QPoint(right - size.width(), 34), size), sign);
    } else if (badge_ == BADGE_COUNT) {
        // Two or more characters, such as "12" or "+99", take the wider background.
        const QPixmap back = PictureLoader::load(badgeText_.size() > 1 ? ":resource/room/noticount_28.png"
                                                                       : ":resource/room/noticount_20.png");
        const QSize size = back.size() / back.devicePixelRatio();
        const QRect area(QPoint(right - size.width(), 34), size);
        painter.drawPixmap(area, back);
        QFont roboto = SingleAppInstance::getRobotoFont();
        roboto.setPointSize(11);
        painter.setFont(roboto);
        painter.setPen(Qt::white);
        painter.drawText(area, Qt::AlignCenter, badgeText_);
    }
}

void MasterDevItem::resizeEvent(QResizeEvent* event)
{
    CustomItem::resizeEvent(event);
    // The progress line is the bottom 3 px across the full width, placed again on each resize.
    progress_->setGeometry(0, height() - 3, width(), 3);
}

void MasterDevItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Selection goes through the list, which may move the device first; without a registered
        // list the click does nothing but is still accepted.
        if (DeviceList* list = DeviceList::existing())
            list->selectDevice(devId_);
    } else if (event->button() == Qt::RightButton)
        openMenu(event->globalPos());
    event->accept();
}

void MasterDevItem::openMenu(const QPoint& globalPos)
{
    // An entry keeps one menu at a time: an open menu is closed before the next. The QPointer
    // empties once the menu is deleted, and open may return null.
    if (menu_)
        menu_->close();
    menu_ = MasterMenu::open(devId_, my_, kind() == KIND_NEARBY, canPush_, globalPos);
}
MasterMenu* MasterDevItem::menu() const { return menu_; }
