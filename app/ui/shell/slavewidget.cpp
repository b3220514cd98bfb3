/*
 * Keeps the right pane as a stack of the home page plus one SlaveDevView per device id, made on
 * demand by roomFor and indexed in rooms_. The pane registers itself as the Rooms instance that
 * core code reaches. connectMaster wires it to MasterWidget both ways: a device chosen in the list
 * shows its room, and a room opened from here (a new task, a notification) is reported back so the
 * list selects or adds the device. Most per-device calls act only on rooms already made; addTask
 * and addNotification create one.
 */
#include "ui/shell/slavewidget.h"

#include "db/historymanager.h"
#include "db/notificationsqlmanager.h"
#include "ui/home/masterwidget.h"
#include "ui/room/slavedevview.h"
#include "ui/home/slavehomeview.h"
#include "ui/slavestateprovider.h"
#include "ui/room/slaveviewlist.h"
#include "ui/room/transtaskitem.h"

SlaveWidget* SlaveWidget::instance_ = nullptr;

SlaveWidget* SlaveWidget::instance(QWidget* parent)
{
    if (!instance_)
        instance_ = new SlaveWidget(parent);
    return instance_;
}

void SlaveWidget::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

SlaveWidget::SlaveWidget(QWidget* parent) : QStackedWidget(parent)
{
    setExisting(this);
    setFocusPolicy(Qt::ClickFocus);
    home_ = new SlaveHomeView(this);
    addWidget(home_);
}

SlaveWidget::~SlaveWidget()
{
    // Clearing the pointer lets instance() make a new pane if this one was deleted by its parent
    // rather than through cleanUp.
    if (instance_ == this)
        instance_ = nullptr;
    // Clears the registration only when it still names this pane, so a pane registered later stays
    // registered.
    if (Rooms::existing() == this)
        setExisting(nullptr);
}

void SlaveWidget::start() { showHome(); }

void SlaveWidget::stop() {}

void SlaveWidget::connectMaster(MasterWidget* master)
{
    // UniqueConnection lets connectMaster be called again with the same master without each signal
    // being delivered twice.
    connect(master, &MasterWidget::homeSelected, this, &SlaveWidget::showHome, Qt::UniqueConnection);
    connect(master, &MasterWidget::sendSigSelectedDev, this, &SlaveWidget::recvSigSelectedDev, Qt::UniqueConnection);
    connect(master, &MasterWidget::sendSigRemovedDev, this, &SlaveWidget::recvSigRemovedDev, Qt::UniqueConnection);
    connect(master, &MasterWidget::sendSigDevUpdated, this, &SlaveWidget::updateDevView, Qt::UniqueConnection);
    connect(this, &SlaveWidget::sendSigAddDev, master, &MasterWidget::recvSigAddDev, Qt::UniqueConnection);
    connect(this, &SlaveWidget::sendSigSelectedDev, master, &MasterWidget::recvSigSelectedDev, Qt::UniqueConnection);
}

void SlaveWidget::showHome() { setCurrentWidget(home_); }

SlaveDevView* SlaveWidget::roomFor(const QString& devID)
{
    // QMap::value gives nullptr for an unknown id, so the first request for a device makes,
    // records and stacks its room; nothing here removes it again.
    SlaveDevView* view = rooms_.value(devID);
    if (!view) {
        view = new SlaveDevView(devID, this);
        rooms_.insert(devID, view);
        addWidget(view);
    }
    return view;
}

SlaveDevView* SlaveWidget::showDevViewCore(const QString& devID)
{
    SlaveDevView* view = roomFor(devID);
    if (currentWidget() != view)
        setCurrentWidget(view);
    return view;
}

void SlaveWidget::showDevView(const QString& devID)
{
    // An empty id has no room, so the pane stays as it is.
    if (!devID.isEmpty())
        showDevViewCore(devID);
}

SlaveDevView* SlaveWidget::currentRoom() const { return qobject_cast<SlaveDevView*>(currentWidget()); }

bool SlaveWidget::isCurrentView(const QString& devID) const
{
    const SlaveDevView* view = currentRoom();
    return view && view->devID() == devID;
}

TransTaskItem* SlaveWidget::addTask(int type, const TransFileStateList& list, const QString& devID)
{
    // Shared links (type 1) and transfers without a device get no card and nullptr comes back;
    // otherwise the device list is told to select the device, its room is shown, made if needed,
    // and the card is added to its list.
    if (type == 1 || devID.isEmpty())
        return nullptr;
    emit sendSigSelectedDev(devID);
    return showDevViewCore(devID)->list()->addTask(type, list);
}

void SlaveWidget::addDevHistory(const QString& devID, int historyID)
{
    // Uses room(), not roomFor(): history for a device whose room was never made builds no room
    // here.
    if (SlaveDevView* view = room(devID))
        view->list()->addHistory(historyID);
}

void SlaveWidget::removeDevHistory(const QString& devID)
{
    if (SlaveDevView* view = room(devID)) {
        view->list()->removeAllHistory();
        // Once the rows are gone, every view of the device's state is told to read it again.
        SlaveStateProvider::instance()->update(devID);
    }
}

void SlaveWidget::addNotification(const QString& devID, int notificationID)
{
    if (devID.isEmpty())
        return;
    // Unlike most per-device calls this makes the room, then asks the device list to add the
    // device, so a notification from a device not yet listed makes it appear.
    roomFor(devID)->list()->addNotification(notificationID);
    emit sendSigAddDev(devID);
}

void SlaveWidget::reloadNotification(const QString& devID, int notificationID)
{
    if (SlaveDevView* view = room(devID))
        view->list()->reloadNotification(notificationID);
}

void SlaveWidget::silentLoad(const QString& devID, const QDateTime& time)
{
    if (SlaveDevView* view = room(devID))
        view->list()->load(time);
}

void SlaveWidget::updateDevView(const QString& devID)
{
    if (SlaveDevView* view = room(devID))
        view->updateDevView();
}

QDateTime SlaveWidget::getLastItemTime(const QString& devID) const
{
    // A loaded row replaces the stored time only when valid and newer. Example: stored 10:00 and
    // newest row 10:05 give 10:05; a room without rows (invalid time) keeps 10:00; with neither,
    // the result is invalid.
    QDateTime last = lastStoredTime(devID);
    if (SlaveDevView* view = room(devID)) {
        const QDateTime row = view->list()->getLastTime();
        if (row.isValid() && (!last.isValid() || row > last))
            last = row;
    }
    return last;
}

bool SlaveWidget::isTransTask() const
{
    // True as soon as any made room has a transfer running; a device without a room counts as
    // idle.
    for (SlaveDevView* view : rooms_) {
        if (view->list()->isTransTask())
            return true;
    }
    return false;
}

bool SlaveWidget::isTransTask(const QString& devID) const
{
    SlaveDevView* view = room(devID);
    return view && view->list()->isTransTask();
}

void SlaveWidget::allCancel()
{
    for (SlaveDevView* view : rooms_)
        view->list()->allCancel();
}

void SlaveWidget::refreshDateItem()
{
    for (SlaveDevView* view : rooms_)
        view->list()->refreshDateItem();
}

void SlaveWidget::recvSigSelectedDev(const QString& devID) { showDevView(devID); }

void SlaveWidget::recvSigRemovedDev(const QString& devID)
{
    // Only the room on show reacts: its rows are cleared and the home page returns; a removed
    // device's room in the background is left untouched.
    SlaveDevView* view = room(devID);
    if (!view || currentWidget() != view)
        return;
    view->list()->removeAllHistory();
    showHome();
}

void SlaveWidget::moveUp()
{
    // Keyboard moves go to the visible room's list; on the home page currentRoom() is null and
    // they do nothing.
    if (SlaveDevView* view = currentRoom())
        view->list()->moveUp();
}

void SlaveWidget::moveDown()
{
    if (SlaveDevView* view = currentRoom())
        view->list()->moveDown();
}

void SlaveWidget::moveHome()
{
    if (SlaveDevView* view = currentRoom())
        view->list()->moveHome();
}

void SlaveWidget::moveEnd()
{
    if (SlaveDevView* view = currentRoom())
        view->list()->moveEnd();
}

void SlaveWidget::movePageUp()
{
    if (SlaveDevView* view = currentRoom())
        view->list()->movePageUp();
}

void SlaveWidget::movePageDown()
{
    if (SlaveDevView* view = currentRoom())
        view->list()->movePageDown();
}
