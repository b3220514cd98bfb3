/*
 * Keeps the left pane's list in step with the stored devices and with the results of network
 * tasks; row 0 is the home card and each later row is one peer device. start or reload fills the
 * list in one of two ways: from the account's device list, which arrives as the DevInfoMyList
 * result and is rebuilt by group, or from the top stored ids when signed out. After a rebuild, the
 * details query and the nearby search run as tasks with this widget as their listener. Their
 * results update PeerDevSQLManager, add or drop single rows and refresh entries, while selected_
 * carries the selection across every rebuild.
 */
#include "ui/home/masterwidget.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/loginchecker.h"
#include "core/mydevlistmanager.h"
#include "db/peerdevsqlmanager.h"
#include "db/writedevinfotocontext.h"
#include "task/devinfomylist.h"
#include "task/devinfonearbylist.h"
#include "task/devinfoquerylist.h"
#include "task/parammydevlist.h"
#include "task/paramnearby.h"
#include "task/paramqueryfriend.h"
#include "task/taskmanager.h"
#include "ui/home/masterdevitem.h"
#include "ui/home/masterhomeitem.h"
#include "ui/home/masterlist.h"
#include "ui/kit/palette.h"
#include "ui/room/rooms.h"

// Set by the first instance() call and cleared both by cleanUp and by the destructor.
MasterWidget* MasterWidget::instance_ = nullptr;

namespace {
// Asks the live rooms when they exist and the stored times otherwise, so a sort done before any
// room is open still follows the newest item.
QDateTime lastItemTime(const QString& id)
{
    Rooms* slave = Rooms::existing();
    return slave ? slave->getLastItemTime(id) : Rooms::lastStoredTime(id);
}

// Newest first; a device without any item goes last; equal times keep their order.
void sortByLastItem(QStringList& ids)
{
    QList<QPair<QDateTime, QString>> timed;
    for (const QString& id : ids)
        timed.append({lastItemTime(id), id});
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) {
        // An invalid time counts as 0 ms, below any real time. With A at 09:00, B without items
        // and C at 10:00, the list becomes C, A, B.
        const qint64 ta = a.first.isValid() ? a.first.toMSecsSinceEpoch() : 0;
        const qint64 tb = b.first.isValid() ? b.first.toMSecsSinceEpoch() : 0;
        return ta > tb;
    });
    ids.clear();
    for (const auto& entry : timed)
        ids.append(entry.second);
}
}  // namespace

// Only the first call creates the widget; later calls ignore their parent.
MasterWidget* MasterWidget::instance(QWidget* parent)
{
    if (!instance_)
        instance_ = new MasterWidget(parent);
    return instance_;
}

void MasterWidget::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

MasterWidget::MasterWidget(QWidget* parent) : QWidget(parent)
{
    // Registers this widget as the list that DeviceList::existing() returns; the destructor
    // withdraws it only while it is still the registered one.
    setExisting(this);
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Palette::leftPane());
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    list_ = new MasterList(this);
    layout->addWidget(list_);
    clock_ = new QTimer(this);
    // Single-shot, so that armClock plans each wake anew from the entries' due times.
    clock_->setSingleShot(true);
    // Wakes at the second a key or notification expires, neither early nor rounded up.
    clock_->setTimerType(Qt::PreciseTimer);
    connect(clock_, &QTimer::timeout, this, &MasterWidget::onClock);
}

MasterWidget::~MasterWidget()
{
    // Also deleted with its parent window.
    if (instance_ == this)
        instance_ = nullptr;
    if (DeviceList::existing() == this)
        setExisting(nullptr);
}

void MasterWidget::start()
{
    // Row 0 is checked first, so repeated calls never stack a second home card.
    if (!homeItem()) {
        list_->addItemAtHead(new MasterHomeItem());
        // The home card is never a selection.
        list_->item(0)->setFlags(Qt::ItemIsEnabled);
        list_->setCurrentRow(0);
    }
    // The stored devices show at once; with a stored account the sign-in result rebuilds the list
    // with the account's devices, and a sign-in that never gets through leaves these.
    if (!LogInChecker::instance()->isSignedIn())
        loadPlain();
}

void MasterWidget::stop()
{
    // The clock stops first so that it does not wake for entries that are being taken away.
    clock_->stop();
    list_->clearAll();
}

void MasterWidget::reload()
{
    if (!homeItem())
        start();
    if (LogInChecker::instance()->isSignedIn()) {
        // The manager is emptied before the request, so it holds no old devices until the
        // account's list arrives.
        MyDevListManager::instance()->clear();
        TaskManager::instance()->runTask(ParamMyDevList(), this);
    } else {
        loadPlain();
    }
    emit reloaded();
}

void MasterWidget::recvLogState(bool loggedIn)
{
    // Only sign-out clears the manager here, because reload's signed-out branch leaves it alone;
    // the signed-in branch clears it itself.
    if (!loggedIn)
        MyDevListManager::instance()->clear();
    reload();
}

void MasterWidget::loadPlain()
{
    // Reads at most kPlainTop (100) stored ids; rebuild keeps only those stored as listed or
    // shared-link devices.
    const QStringList ids = PeerDevSQLManager::instance()->readTop(kPlainTop);
    rebuild({}, ids);
    // The rows show now, but the queries wait in networkPending_ until releaseNetwork().
    if (networkHeld_) {
        networkPending_ = true;
        return;
    }
    queryDetails(deviceIds());
    searchNearby();
}

void MasterWidget::releaseNetwork()
{
    networkHeld_ = false;
    if (!networkPending_)
        return;
    networkPending_ = false;
    // The ids are read at release time, so rows added while the network was held are queried too.
    queryDetails(deviceIds());
    searchNearby();
}

void MasterWidget::queryDetails(const QStringList& ids)
{
    if (!ids.isEmpty())
        TaskManager::instance()->runTask(ParamQueryFriend(ids), this);
}

void MasterWidget::searchNearby() { TaskManager::instance()->runTask(ParamNearby(), this); }

void MasterWidget::recvSigDevInfoList(const DevInfoMyList& list)
{
    QStringList mine;
    for (int i = 0; i < list.count(); ++i)
        mine.append(list.getAt(i).getDeviceID());
    // The account's group is put in newest-item order here, because rebuild keeps the order it is
    // given.
    sortByLastItem(mine);
    for (const QString& id : mine)
        PeerDevSQLManager::instance()->insertOrUpdate(id, PeerDevSQLManager::DEV_LISTED, false);
    rebuild(mine, PeerDevSQLManager::instance()->readAll());
    queryDetails(deviceIds());
    searchNearby();
    MyDevListManager::instance()->update(list);
}

void MasterWidget::rebuild(const QStringList& mine, const QStringList& others)
{
    // The selection is saved before the rows go, so it can be restored below if its device is
    // still listed.
    const QString keep = selected_;
    // Removing rows from the end down to one keeps the home card at row 0.
    while (list_->count() > 1)
        list_->removeAt(list_->count() - 1);
    for (const QString& id : mine)
        list_->addItemAtTail(makeEntry(id, true));
    PeerDevSQLManager* peers = PeerDevSQLManager::instance();
    QStringList recent;
    QStringList shared;
    for (const QString& id : others) {
        // Ids already in the account's group or already taken are skipped, so each device gets one
        // row even when the input has duplicates.
        if (mine.contains(id) || recent.contains(id) || shared.contains(id))
            continue;
        const int type = peers->getType(id);
        // Only the listed and shared-link types get rows here. Nearby devices come back one at a
        // time from the nearby search result.
        if (type == PeerDevSQLManager::DEV_LISTED)
            recent.append(id);
        else if (type == PeerDevSQLManager::DEV_SHARELINK)
            shared.append(id);
    }
    sortByLastItem(recent);
    sortByLastItem(shared);
    for (const QString& id : recent + shared)
        list_->addItemAtTail(makeEntry(id, false));
    // rowOf gives -1 for an unlisted id and never 0. A selected device that is gone therefore
    // clears the selection and makes the home card current.
    markSelected(rowOf(keep) > 0 ? keep : QString());
    // makeEntry tied each entry's refreshed signal to armClock; the refreshes run after the
    // selection is marked.
    for (int i = 1; i < list_->count(); ++i) {
        if (auto* entry = qobject_cast<MasterDevItem*>(list_->getAt(i)))
            entry->refresh();
    }
}

void MasterWidget::recvSigDevInfoList(const DevInfoNearbyList& list)
{
    PeerDevSQLManager* peers = PeerDevSQLManager::instance();
    QStringList added;
    for (int i = 0; i < list.count(); ++i) {
        const QString id = list.getAt(i).getDeviceID();
        if (id.isEmpty())
            continue;
        peers->updateHideIfcreateTimeExpiredOnShareLink(id);
        // The device is stored before addNewDev runs, so the type it reads to place the row is
        // already there.
        peers->insertOrUpdate(id, PeerDevSQLManager::DEV_NEARBY, true);
        // Only rows added now are queried below; devices already listed are not asked about again.
        if (rowOf(id) < 0 && addNewDev(id, false))
            added.append(id);
    }
    queryDetails(added);
}

void MasterWidget::recvSigDevInfoList(const DevInfoQueryList& list)
{
    PeerDevSQLManager* peers = PeerDevSQLManager::instance();
    for (int i = 0; i < list.count(); ++i) {
        const DevInfoQuery info = list.getAt(i);
        // The store is updated before the entries below read from it.
        peers->update(PeerDevContain(info.getDeviceID(), info.getDeviceName(), info.getProfileName(), info.getOSType(),
                                     info.isHasPushID(), info.getThumb()));
        emit sendSigDevUpdated(info.getDeviceID());
    }
    // Removals happen before the refresh loop, so deviceItem finds no row for a dropped device
    // there.
    for (const QString& id : list.getRemoveList()) {
        peers->del(id);
        removeDevice(id);
    }
    for (int i = 0; i < list.count(); ++i) {
        // readPeer takes in the values just written to the store.
        if (MasterDevItem* entry = deviceItem(list.getAt(i).getDeviceID())) {
            entry->readPeer();
            entry->refresh();
        }
    }
    // Written last, so the written ids match the rows left after removals.
    writeDevInfo();
}

void MasterWidget::writeDevInfo()
{
    QStringList ids;
    // Goes top to bottom, skips the home card and includes only entries for which canPush() holds.
    for (int i = 1; i < list_->count(); ++i) {
        if (auto* entry = qobject_cast<MasterDevItem*>(list_->getAt(i)); entry && entry->canPush())
            ids.append(entry->devID());
    }
    WriteDevInfoToContext::instance()->writeDevInfo(ids);
}

void MasterWidget::reqDevInfo(const QString& devID)
{
    // When signed in, the whole account list is requested again; otherwise only this device's
    // details are.
    if (LogInChecker::instance()->isSignedIn())
        reload();
    else
        queryDetails({devID});
}

// Inserts one entry in place without a rebuild. Groups run own, recent, shared-link, then nearby,
// and startsGroup is true for rows of the new entry's group or a later one. The first such row is
// where the group begins, and the group ends where the kinds stop matching. Own, recent and
// shared-link entries go newest first, by last item or, for shared links, by creation time; a
// nearby entry goes last in its group. Example: with rows home, own a, recent b 10:00, recent c
// 08:00 and nearby d, adding recent e at 09:00 gives first 2 and end 4, so e lands at row 3,
// before c.
MasterDevItem* MasterWidget::addNewDev(const QString& devID, bool my)
{
    if (devID.isEmpty())
        return nullptr;
    PeerDevSQLManager* peers = PeerDevSQLManager::instance();
    const int kind = my ? int(MasterDevItem::KIND_MY) : int(peers->getType(devID));
    auto startsGroup = [kind](int rowKind) {
        switch (kind) {
        case MasterDevItem::KIND_MY: return true;
        case MasterDevItem::KIND_RECENT: return rowKind != MasterDevItem::KIND_MY;
        case MasterDevItem::KIND_SHARELINK:
            return rowKind == MasterDevItem::KIND_NEARBY || rowKind == MasterDevItem::KIND_SHARELINK;
        default: return rowKind == MasterDevItem::KIND_NEARBY;
        }
    };
    const int rows = list_->count();
    QList<int> kinds;
    for (int i = 0; i < rows; ++i) {
        auto* entry = qobject_cast<MasterDevItem*>(list_->getAt(i));
        // Rows that are not device entries, such as the home card, get -1 and never start a group.
        kinds.append(entry ? entry->kind() : -1);
    }
    // When no row starts the group, the entry goes to the end of the list.
    int first = rows;
    for (int i = 1; i < rows; ++i) {
        if (kinds.at(i) >= 0 && startsGroup(kinds.at(i))) {
            first = i;
            break;
        }
    }
    int end = first;
    while (end < rows && kinds.at(end) == kind)
        ++end;
    int at = end;
    if (kind == MasterDevItem::KIND_MY || kind == MasterDevItem::KIND_RECENT || kind == MasterDevItem::KIND_SHARELINK) {
        auto timeOf = [kind, peers](const QString& id) {
            const QDateTime t = kind == MasterDevItem::KIND_SHARELINK ? peers->getCreateTime(id) : lastItemTime(id);
            return t.isValid() ? t.toMSecsSinceEpoch() : 0;
        };
        const qint64 mine = timeOf(devID);
        for (int i = first; i < end; ++i) {
            auto* entry = qobject_cast<MasterDevItem*>(list_->getAt(i));
            // The first entry that is not newer marks the place, so on equal times the new entry
            // goes first.
            if (timeOf(entry->devID()) <= mine) {
                at = i;
                break;
            }
        }
    }
    MasterDevItem* entry = makeEntry(devID, my);
    list_->addItemAtIndex(at, entry);
    // A device re-added while selected, as resort does, stays marked.
    entry->setSelected(devID == selected_);
    entry->refresh();
    return entry;
}

MasterDevItem* MasterWidget::makeEntry(const QString& devID, bool my)
{
    auto* entry = new MasterDevItem(devID, my);
    connect(entry, &MasterDevItem::refreshed, this, &MasterWidget::armClock);
    return entry;
}

// One clock for the whole list instead of one per entry: it wakes when the first entry is due
// (and at least once a minute while any is), and refreshes only the entries that are due.
void MasterWidget::armClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime next;
    for (int i = 1; i < list_->count(); ++i) {
        auto* entry = qobject_cast<MasterDevItem*>(list_->getAt(i));
        const QDateTime due = entry ? entry->nextTimeChange() : QDateTime();
        if (due.isValid() && (!next.isValid() || due < next))
            next = due;
    }
    if (!next.isValid()) {
        clock_->stop();
        return;
    }
    // The wait is clamped to 0..kClockMaxMs, so a due time already past fires at once. A time 90 s
    // away sleeps 60 s, wakes with nothing due, then waits the remaining 30 s.
    clock_->start(int(qBound<qint64>(0, now.msecsTo(next), kClockMaxMs)));
}

void MasterWidget::onClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Due entries are gathered against one captured now before any refresh runs, since each
    // refresh replans the clock.
    QList<MasterDevItem*> due;
    for (int i = 1; i < list_->count(); ++i) {
        auto* entry = qobject_cast<MasterDevItem*>(list_->getAt(i));
        if (entry && entry->nextTimeChange().isValid() && entry->nextTimeChange() <= now)
            due.append(entry);
    }
    for (MasterDevItem* entry : due)
        entry->refresh();
    armClock();
}

int MasterWidget::rowOf(const QString& devID) const
{
    if (devID.isEmpty())
        return -1;
    // The search starts at row 1, so the home card never matches; -1 means the device is not
    // listed.
    for (int i = 1; i < list_->count(); ++i) {
        if (auto* entry = qobject_cast<MasterDevItem*>(list_->getAt(i)); entry && entry->devID() == devID)
            return i;
    }
    return -1;
}

MasterDevItem* MasterWidget::deviceItem(const QString& devID) const
{
    const int row = rowOf(devID);
    return row < 0 ? nullptr : qobject_cast<MasterDevItem*>(list_->getAt(row));
}

QStringList MasterWidget::deviceIds() const
{
    QStringList ids;
    for (int i = 1; i < list_->count(); ++i) {
        if (auto* entry = qobject_cast<MasterDevItem*>(list_->getAt(i)))
            ids.append(entry->devID());
    }
    return ids;
}

QString MasterWidget::selectedDevice() const { return selected_; }

MasterHomeItem* MasterWidget::homeItem() const { return qobject_cast<MasterHomeItem*>(list_->getAt(0)); }

void MasterWidget::markSelected(const QString& devID)
{
    // selected_ is kept even for an unlisted id, so addNewDev marks the device once it gets a row;
    // a rebuild clears an id that is still unlisted.
    selected_ = devID;
    for (int i = 1; i < list_->count(); ++i) {
        if (auto* entry = qobject_cast<MasterDevItem*>(list_->getAt(i)))
            entry->setSelected(entry->devID() == devID);
    }
    const int row = rowOf(devID);
    // An unlisted or empty id leaves the home card current.
    list_->setCurrentRow(row < 0 ? 0 : row);
}

void MasterWidget::selectDevice(const QString& devID)
{
    if (devID.isEmpty())
        return;
    // An unlisted device is added under its stored type and its details are requested; the
    // selection is marked once it has a row.
    if (rowOf(devID) < 0 && addNewDev(devID, false))
        reqDevInfo(devID);
    markSelected(devID);
    if (QListWidgetItem* row = list_->currentItem())
        list_->scrollToItem(row);
    // Sent even when the device was already selected.
    emit sendSigSelectedDev(devID);
}

void MasterWidget::recvSigSelectedDev(const QString& devID)
{
    if (devID.isEmpty())
        return;
    // Stored as listed before selectDevice reads the type to place a new row.
    PeerDevSQLManager::instance()->insertOrUpdate(devID, PeerDevSQLManager::DEV_LISTED, false);
    selectDevice(devID);
}

void MasterWidget::recvSigAddDev(const QString& devID)
{
    if (devID.isEmpty())
        return;
    PeerDevSQLManager::instance()->insertOrUpdate(devID, PeerDevSQLManager::DEV_LISTED, false);
    addDev(devID);
}

void MasterWidget::addDev(const QString& devID)
{
    if (devID.isEmpty())
        return;
    // A device already listed is only refreshed, and no details are requested for it.
    if (MasterDevItem* entry = deviceItem(devID)) {
        entry->refresh();
        return;
    }
    if (addNewDev(devID, false))
        reqDevInfo(devID);
}

void MasterWidget::removeDevice(const QString& devID)
{
    const int row = rowOf(devID);
    if (row < 0)
        return;
    // The store is left alone here; callers that drop a device from the store do that themselves.
    list_->removeAt(row);
    if (selected_ == devID)
        markSelected(QString());
    emit sendSigRemovedDev(devID);
}

void MasterWidget::resort(const QString& devID)
{
    MasterDevItem* entry = deviceItem(devID);
    if (!entry)
        return;
    // An entry that is not the account's own takes its kind from the store again when re-added, so
    // its group follows a changed type.
    const bool my = entry->isMy();
    const QString keep = selected_;
    list_->removeAt(rowOf(devID));
    addNewDev(devID, my);
    markSelected(keep);
    // Written again because the pushed ids follow row order, which may have moved.
    writeDevInfo();
}

// Returns 0, the home card, when nothing is selected or the selected device is not listed.
int MasterWidget::selectedRow() const { return qMax(0, rowOf(selected_)); }

// The home card is never selected; a row that cannot be selected passes the move on, up to
// three rows in all.
void MasterWidget::moveTo(int row, bool backward)
{
    const int rows = list_->count();
    if (rows < 2)
        return;
    // Example: moveDown from the last row asks for a row past the end, which is clamped to the
    // last row, so the selection stays.
    int target = qBound(1, row, rows - 1);
    for (int tries = 0; tries < 3 && target >= 1 && target < rows; ++tries) {
        auto* entry = qobject_cast<MasterDevItem*>(list_->getAt(target));
        if (entry && !list_->item(target)->isHidden()) {
            selectDevice(entry->devID());
            return;
        }
        target += backward ? -1 : 1;
    }
}

// With nothing selected, selectedRow is 0; the target -1 is clamped to row 1, the first device.
void MasterWidget::moveUp() { moveTo(selectedRow() - 1, true); }

void MasterWidget::moveDown() { moveTo(selectedRow() + 1, false); }

void MasterWidget::moveHome() { moveTo(1, false); }

// Starts at the last row and walks upward past rows that cannot be selected.
void MasterWidget::moveEnd() { moveTo(list_->count() - 1, true); }

void MasterWidget::movePageUp() { moveTo(selectedRow() - 5, false); }

void MasterWidget::movePageDown() { moveTo(selectedRow() + 5, false); }
