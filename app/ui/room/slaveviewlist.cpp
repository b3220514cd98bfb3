/*
 * Keeps one device's timeline, or the shared-link timeline, in time order: history cards,
 * notification cards, live transfer cards, date lines and one unread line. Rows are placed by
 * insertByTime, which walks the rows' times, so each insertion is wrapped in removeDateItem and
 * addDateItem. Older pages are read from the history and notification tables in three cases: when
 * the list reaches its top, when the wheel turns up in a list too short to scroll, or when
 * keyboard selection moves above the oldest card. Keyboard moves visit only card rows, and
 * selected_ holds the chosen card. Scrolls to the bottom wait for the next event-loop turn, or for
 * the next show.
 */
#include "ui/room/slaveviewlist.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include "db/historymanager.h"
#include "db/notificationsqlmanager.h"
#include "db/peerdevsqlmanager.h"
#include "ui/room/datelineitem.h"
#include "ui/room/loadhistoryitem.h"
#include "ui/room/notificationitem.h"
#include "ui/slavestateprovider.h"
#include "ui/room/transtaskitem.h"
#include "ui/room/unreadlineitem.h"

SlaveViewList::SlaveViewList(const QString& devID, QWidget* parent) : CustomList(parent), devId_(devID)
{
    setObjectName("SlaveViewList");
    // The list and its items are transparent, so the room's background shows under the cards.
    setStyleSheet(
        "#SlaveViewList { background: transparent; outline: 0; }"
        "#SlaveViewList::item { border: none; padding: 0px; background: transparent; }");
    viewport()->setAutoFillBackground(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::ClickFocus);
    // Drops are refused here so they go up to the room, which handles them.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &SlaveViewList::onScroll);
    connect(this, &CustomList::removed, this, [this] { SlaveStateProvider::instance()->update(devId_); });
    // The first page is read before anything else; the newest card becomes the selection, so
    // keyboard moves start at the bottom.
    loadPrev(kFirstPage);
    if (!cardRows().isEmpty())
        selected_ = getAt(cardRows().last());
    scrollToBottomLater();
}

void SlaveViewList::insertRow(int index, CustomItem* item)
{
    addItemAtIndex(index, item);
    // Each row is sized as soon as it is added, so its height is right before the next layout.
    fitRow(item);
}

void SlaveViewList::fitRow(CustomItem* item) const
{
    // Rows are 4 pixels narrower than the list and never negative; a 400-pixel list gives
    // 396-pixel rows.
    const int width = qMax(0, this->width() - 4);
    item->setFixedWidth(width);
    // Items that wrap their content report a height for the width; the result goes to the list
    // row's size hint, which is set only when the item already has a list row.
    const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    if (item->listItem())
        item->listItem()->setSizeHint(QSize(width, height));
}

void SlaveViewList::resizeEvent(QResizeEvent* event)
{
    CustomList::resizeEvent(event);
    // Only width changes matter here, because the row heights are worked out from the width.
    if (event->size().width() == event->oldSize().width())
        return;
    for (CustomItem* item : getItemList())
        fitRow(item);
}

QDateTime SlaveViewList::rowKey(int index, bool* separator) const
{
    *separator = false;
    CustomItem* item = getAt(index);
    if (!item)
        return {};
    if (auto* unread = qobject_cast<UnReadLineItem*>(item)) {
        // Rows of the last visit's time or later sit below the line.
        return unread->exposedTime().addMSecs(-1);
    }
    const QDateTime time = item->getTime();
    *separator = !time.isValid();
    return time;
}

// Date lines are taken out before every insertion; a row without a time still stops the walk,
// so nothing lands in a place that cannot be told.
int SlaveViewList::findIndex(const QDateTime& time) const
{
    const int rows = count();
    if (rows == 0)
        return 0;
    bool separator = false;
    QDateTime current = rowKey(0, &separator);
    if (separator)
        return -1;
    if (time < current)
        return 0;
    // Equal times go after the rows already there. With keys 1, 3, 5: a time of 0 gives 0, a time
    // of 3 or 4 gives 2, and a time of 6 walks to the end and gives 3.
    for (int i = 0; i + 1 < rows; ++i) {
        const QDateTime next = rowKey(i + 1, &separator);
        if (separator)
            return -1;
        if (current <= time && time < next)
            return i + 1;
        current = next;
    }
    return rows;
}

int SlaveViewList::insertByTime(CustomItem* item)
{
    const int index = findIndex(item->getTime());
    if (index < 0) {
        // The item is deleted when there is no place for it, so a caller must not touch it after
        // -1.
        delete item;
        return -1;
    }
    insertRow(index, item);
    return index;
}

QDateTime SlaveViewList::oldestLoadedTime() const
{
    // In a time-ordered list, the first history or notification row is the oldest stored row
    // loaded; transfer cards and the date and unread lines are skipped.
    for (int i = 0; i < count(); ++i) {
        CustomItem* item = getAt(i);
        if (qobject_cast<LoadHistoryItem*>(item) || qobject_cast<NotificationItem*>(item))
            return item->getTime();
    }
    // Stored times are whole seconds and the readers take what is strictly older: an entry
    // written this second belongs to the first page too.
    return QDateTime::currentDateTime().addSecs(1);
}

QDateTime SlaveViewList::getLastTime() const
{
    for (int i = count() - 1; i >= 0; --i) {
        // Scans from the bottom for the newest row with a valid time; the result is invalid when
        // no row has one.
        const QDateTime time = getAt(i) ? getAt(i)->getTime() : QDateTime();
        if (time.isValid())
            return time;
    }
    return {};
}

int SlaveViewList::loadPrev(int n)
{
    if (n < 1)
        return 0;
    removeDateItem();
    const QDateTime before = oldestLoadedTime();
    HistoryManager* history = HistoryManager::instance();
    // Reads up to n history entries older than before; the shared-link timeline reads its own
    // table instead of the device's.
    const QList<HistoryContain> entries =
        isShareTimeline() ? history->readShare(before, n) : history->read(devId_, before, n);
    int added = 0;
    for (const HistoryContain& entry : entries) {
        if (insertByTime(new LoadHistoryItem(entry, nullptr, isShareTimeline())) >= 0)
            ++added;
    }
    if (!isShareTimeline()) {
        // The notifications between the pages read, or older ones when the history ran out. Each
        // goes to its time's place: a page of history and the notifications of the same days
        // interleave.
        NotificationSQLManager* notes = NotificationSQLManager::instance();
        QList<NotificationContain> found;
        // A full page means more history may lie beyond it, so only the notifications between
        // before and the last entry's time are read. A short page fills up with notifications;
        // with n of 20 and 8 entries, 12 are asked for.
        if (entries.size() == n)
            found = notes->read(devId_, before, entries.last().getTime());
        else
            found = notes->read(devId_, before, n - entries.size());
        for (const NotificationContain& note : found) {
            if (insertByTime(new NotificationItem(note)) >= 0)
                ++added;
        }
    }
    addDateItem();
    // The count tells load() and loadAtTop() whether anything older remained.
    return added;
}

void SlaveViewList::load(const QDateTime& time)
{
    // Reads one entry's page at a time until the oldest loaded row is older than time, or until a
    // page adds nothing.
    while (oldestLoadedTime() >= time) {
        if (loadPrev(1) == 0)
            break;
    }
    scrollToTop();
}

void SlaveViewList::onScroll(int value)
{
    // A load starts only at the very top, while no load is running or queued, and never on an
    // empty list.
    if (value != verticalScrollBar()->minimum() || loading_ || loadScheduled_ || count() == 0)
        return;
    loadScheduled_ = true;
    // The load runs on the next event-loop turn, outside the scroll bar's own signal.
    QTimer::singleShot(0, this, &SlaveViewList::loadAtTop);
}

void SlaveViewList::wheelEvent(QWheelEvent* event)
{
    // A short room has nothing to scroll, yet turning the wheel up asks for older entries.
    if (event->angleDelta().y() > 0 && verticalScrollBar()->maximum() == 0)
        onScroll(verticalScrollBar()->minimum());
    CustomList::wheelEvent(event);
}

void SlaveViewList::loadAtTop()
{
    // loading_ keeps the setValue below from starting another load through onScroll.
    loadScheduled_ = false;
    loading_ = true;
    const int added = loadPrev(1);
    // Older rows can change where the unread line belongs, so it is placed again at the time it
    // already marks.
    replaceUnreadLine();
    // Moving one step off the top means onScroll fires again only when the user scrolls up once
    // more.
    verticalScrollBar()->setValue(1);
    loading_ = false;
    emit pageLoaded(added);
}

TransTaskItem* SlaveViewList::addTask(int type, const TransFileStateList& list)
{
    // A new transfer card goes at the very end rather than by time, and the list follows it to the
    // bottom.
    removeDateItem();
    auto* card = new TransTaskItem(devId_, type, list, nullptr, isShareTimeline());
    insertRow(count(), card);
    addDateItem();
    scrollToBottom();
    SlaveStateProvider::instance()->update(devId_);
    return card;
}

void SlaveViewList::addHistory(int historyID)
{
    // A history ID that is already shown as a card is not added twice.
    for (CustomItem* item : getItemList()) {
        if (auto* card = qobject_cast<LoadHistoryItem*>(item); card && card->getID() == historyID)
            return;
    }
    const HistoryContain entry = HistoryManager::instance()->read(historyID);
    if (!entry.isValid())
        return;
    removeDateItem();
    // The entry goes to its stored time's place, which may be among older rows rather than at the
    // end.
    insertByTime(new LoadHistoryItem(entry, nullptr, isShareTimeline()));
    addDateItem();
    scrollToBottom();
}

void SlaveViewList::addNotification(int notificationID)
{
    // A room made for this notification has already read it with its first page.
    for (CustomItem* item : getItemList()) {
        if (auto* card = qobject_cast<NotificationItem*>(item); card && card->getID() == notificationID)
            return;
    }
    const NotificationContain note = NotificationSQLManager::instance()->read(notificationID);
    if (!note.isValid())
        return;
    removeDateItem();
    insertByTime(new NotificationItem(note));
    addDateItem();
    // A hidden list records the owed scroll and pays it when it is shown or when the unread line
    // is placed.
    if (isVisible())
        scrollToBottom();
    else
        bottomWhenShown_ = true;
}

void SlaveViewList::removeNotificationRow(int notificationID)
{
    // The walk goes backwards so removals do not shift rows still to be checked; every row with
    // that ID goes.
    for (int i = count() - 1; i >= 0; --i) {
        if (auto* card = qobject_cast<NotificationItem*>(getAt(i)); card && card->getID() == notificationID)
            removeAt(i);
    }
}

void SlaveViewList::reloadNotification(int notificationID)
{
    // Removing the row first lets addNotification's duplicate check pass, so the stored
    // notification is read again and placed at its time.
    removeNotificationRow(notificationID);
    addNotification(notificationID);
}

void SlaveViewList::removeAllHistory()
{
    removeDateItem();
    // Only history and notification rows go; live transfer cards and the unread line stay.
    for (int i = count() - 1; i >= 0; --i) {
        CustomItem* item = getAt(i);
        if (qobject_cast<LoadHistoryItem*>(item) || qobject_cast<NotificationItem*>(item))
            removeAt(i);
    }
    addDateItem();
    scrollToBottom();
}

bool SlaveViewList::isTransTask() const
{
    for (CustomItem* item : getItemList()) {
        if (qobject_cast<TransTaskItem*>(item))
            return true;
    }
    return false;
}

void SlaveViewList::allCancel()
{
    for (CustomItem* item : getItemList()) {
        if (auto* card = qobject_cast<TransTaskItem*>(item))
            card->cancel();
    }
}

void SlaveViewList::removeDateItem()
{
    for (int i = count() - 1; i >= 0; --i) {
        if (qobject_cast<DateLineItem*>(getAt(i)))
            removeAt(i);
    }
}

void SlaveViewList::addDateItem()
{
    QDate previous;
    // A date line goes before the first row of each new day, and rows with an invalid or zero time
    // never start a day. Rows at Monday 9:00, Monday 10:00 and Tuesday 8:00 become: line, 9:00,
    // 10:00, line, 8:00. After an insertion, i steps past the new line so the row that started the
    // day is not visited again.
    for (int i = 0; i < count(); ++i) {
        const QDateTime time = getAt(i)->getTime();
        if (!time.isValid() || time.toSecsSinceEpoch() == 0)
            continue;
        if (time.date() != previous) {
            previous = time.date();
            insertRow(i, new DateLineItem(previous));
            ++i;
        }
    }
}

void SlaveViewList::refreshDateItem()
{
    // Requests made before the queued rebuild runs all collapse into that one rebuild.
    if (dateRefreshScheduled_)
        return;
    dateRefreshScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        dateRefreshScheduled_ = false;
        removeDateItem();
        addDateItem();
    });
}

UnReadLineItem* SlaveViewList::unreadLine() const
{
    for (CustomItem* item : getItemList()) {
        if (auto* line = qobject_cast<UnReadLineItem*>(item))
            return line;
    }
    return nullptr;
}

void SlaveViewList::updateUnreadLine()
{
    // The shared-link timeline has no unread line.
    if (isShareTimeline())
        return;
    placeUnreadLine(PeerDevSQLManager::instance()->getExposedTime(devId_));
}

void SlaveViewList::replaceUnreadLine()
{
    // The line keeps the time of the visit it marks; the stored one is this visit's by now.
    if (UnReadLineItem* line = unreadLine())
        placeUnreadLine(line->exposedTime());
}

void SlaveViewList::placeUnreadLine(const QDateTime& exposed)
{
    // There is at most one unread line: the old one comes out before the new one goes in.
    if (UnReadLineItem* old = unreadLine())
        removeAt(findIndex(old));
    int index = count();
    // The line goes above the first row timed at or after exposed, or at the end when there is
    // none; rows without a valid time are passed over.
    for (int i = 0; i < count(); ++i) {
        const QDateTime time = getAt(i)->getTime();
        if (time.isValid() && time >= exposed) {
            index = i;
            break;
        }
    }
    // A date line directly above that row belongs below the unread line.
    if (index > 0 && qobject_cast<DateLineItem*>(getAt(index - 1)))
        --index;
    insertRow(index, new UnReadLineItem(exposed));
    if (bottomWhenShown_) {
        bottomWhenShown_ = false;
        scrollToBottom();
    }
}

void SlaveViewList::scrollToBottomLater()
{
    if (isVisible())
        QTimer::singleShot(0, this, [this] { scrollToBottom(); });
    else
        bottomWhenShown_ = true;
}

void SlaveViewList::showEvent(QShowEvent* event)
{
    CustomList::showEvent(event);
    // A scroll owed from while the list was hidden runs one event-loop turn after the show.
    if (bottomWhenShown_) {
        bottomWhenShown_ = false;
        QTimer::singleShot(0, this, [this] { scrollToBottom(); });
    }
}

bool SlaveViewList::isCard(int index) const
{
    CustomItem* item = getAt(index);
    return qobject_cast<TransTaskItem*>(item) || qobject_cast<LoadHistoryItem*>(item) ||
           qobject_cast<NotificationItem*>(item);
}

QList<int> SlaveViewList::cardRows() const
{
    QList<int> rows;
    for (int i = 0; i < count(); ++i) {
        if (isCard(i))
            rows.append(i);
    }
    return rows;
}

int SlaveViewList::selectedIndex() const { return selected_ ? CustomList::findIndex(selected_) : -1; }

void SlaveViewList::select(int index)
{
    selected_ = getAt(index);
    if (selected_ && selected_->listItem()) {
        setCurrentItem(selected_->listItem());
        scrollToItem(selected_->listItem());
    }
}

void SlaveViewList::moveBy(int step, bool toEnd)
{
    QList<int> rows = cardRows();
    // at is -1 when nothing is selected or the selection is not a card row.
    int at = rows.indexOf(selectedIndex());
    if (step < 0 && (at == 0 || rows.isEmpty())) {
        // Going up from the oldest card loaded brings the next older one in first.
        if (loadPrev(1) > 0) {
            replaceUnreadLine();
            // The rows are read again after a load, because the inserted rows shift every index.
            rows = cardRows();
            at = rows.indexOf(selectedIndex());
        }
    }
    if (rows.isEmpty())
        return;
    int target;
    // toEnd jumps to the first or last card, and with no card selected any move lands on the
    // newest. Otherwise the step is clamped: at card 2 of 6, a step of -5 gives 0 and a step of 5
    // gives 5.
    if (toEnd)
        target = step < 0 ? 0 : rows.size() - 1;
    else if (at < 0)
        target = rows.size() - 1;
    else
        target = qBound(0, at + step, rows.size() - 1);
    select(rows.at(target));
}

// Single moves go one card, page moves go five, and home and end go to the oldest and newest
// loaded card.
void SlaveViewList::moveUp() { moveBy(-1, false); }

void SlaveViewList::moveDown() { moveBy(1, false); }

void SlaveViewList::moveHome() { moveBy(-1, true); }

void SlaveViewList::moveEnd() { moveBy(1, true); }

void SlaveViewList::movePageUp() { moveBy(-5, false); }

void SlaveViewList::movePageDown() { moveBy(5, false); }
