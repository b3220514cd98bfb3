#pragma once

#include <QStringList>
#include <QWidget>

#include "ui/home/devicelist.h"
#include "ui/home/masterlist.h"
#include "task/tasklistener.h"

class DevInfoMyList;
class DevInfoNearbyList;
class DevInfoQueryList;
class MasterDevItem;
class MasterHomeItem;
class QTimer;

// The left pane: the home card on top of the peer devices, each leading to its room. Devices
// are grouped (the account's own, recent ones, those that took a shared link, nearby ones) and,
// within the first groups, ordered by the newest item of their rooms.
class MasterWidget : public QWidget, public DeviceList, public TaskListener {
    Q_OBJECT
public:
    static MasterWidget* instance(QWidget* parent = nullptr);
    static MasterWidget* existing() { return instance_; }
    static void cleanUp();

    static constexpr int kPlainTop = 100;
    // The longest the list's clock sleeps, so that a jump of the wall clock (or a suspended
    // machine) shows within a minute.
    static constexpr int kClockMaxMs = 60000;

    ~MasterWidget() override;

    void start();
    // Until releaseNetwork(), the list shows the stored devices without asking the service about
    // them or looking for nearby ones: the window's first paint comes before the engine is loaded.
    void holdNetwork() { networkHeld_ = true; }
    // Asks what was held back, and from now on at once.
    void releaseNetwork();
    void stop();
    // Builds the list again: the account's devices when signed in, else the stored ones.
    void reload() override;
    // Shows the room of a device, listing the device first when needed.
    void selectDevice(const QString& devID) override;
    // Lists a device (when it is not listed yet) and asks for its details.
    void addDev(const QString& devID);
    void removeDevice(const QString& devID) override;
    // Moves an entry to its place again after its room changed.
    void resort(const QString& devID) override;
    void writeDevInfo();

    MasterList* list() const { return list_; }
    MasterHomeItem* homeItem() const;
    MasterDevItem* deviceItem(const QString& devID) const;
    // The listed device ids, top to bottom.
    QStringList deviceIds() const;
    QString selectedDevice() const;
    // The one clock of the list: due when the first entry shows something else by time alone.
    const QTimer* clock() const { return clock_; }

    void moveUp();
    void moveDown();
    void moveHome();
    void moveEnd();
    void movePageUp();
    void movePageDown();

signals:
    void homeSelected();
    void reloaded();
    void sendSigSelectedDev(const QString& devID);
    void sendSigRemovedDev(const QString& devID);
    // A device's details changed (its room shows them in its header).
    void sendSigDevUpdated(const QString& devID);

public slots:
    void recvSigSelectedDev(const QString& devID);
    void recvSigAddDev(const QString& devID);
    void recvLogState(bool loggedIn);
    void recvSigDevInfoList(const DevInfoMyList& list) override;
    void recvSigDevInfoList(const DevInfoNearbyList& list) override;
    void recvSigDevInfoList(const DevInfoQueryList& list) override;

private:
    explicit MasterWidget(QWidget* parent);
    void loadPlain();
    void rebuild(const QStringList& mine, const QStringList& others);
    MasterDevItem* addNewDev(const QString& devID, bool my);
    MasterDevItem* makeEntry(const QString& devID, bool my);
    void armClock();
    void onClock();
    int rowOf(const QString& devID) const;
    void markSelected(const QString& devID);
    void reqDevInfo(const QString& devID);
    void queryDetails(const QStringList& ids);
    void searchNearby();
    void moveTo(int row, bool backward);
    int selectedRow() const;

    MasterList* list_ = nullptr;
    QTimer* clock_ = nullptr;
    QString selected_;
    bool networkHeld_ = false;
    bool networkPending_ = false;
    static MasterWidget* instance_;
};
