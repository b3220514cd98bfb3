#pragma once

#include <QDateTime>
#include <QMap>
#include <QStackedWidget>

#include "task/transfilestatelist.h"
#include "ui/room/rooms.h"

class MasterWidget;
class SlaveDevView;
class SlaveHomeView;
class TransTaskItem;

// The right pane: the welcome page, or the room of the selected device. Rooms are made when
// first needed and kept until shutdown; one is visible at a time.
class SlaveWidget : public QStackedWidget, public Rooms {
    Q_OBJECT
public:
    static SlaveWidget* instance(QWidget* parent = nullptr);
    static SlaveWidget* existing() { return instance_; }
    static void cleanUp();
    ~SlaveWidget() override;

    void start();
    void stop();
    void connectMaster(MasterWidget* master);
    SlaveHomeView* homeView() const { return home_; }

    void showDevView(const QString& devID);
    // The live card of a transfer that began in a room (never for shared links, type 1).
    TransTaskItem* addTask(int type, const TransFileStateList& list, const QString& devID) override;
    void addDevHistory(const QString& devID, int historyID) override;
    void removeDevHistory(const QString& devID) override;
    void addNotification(const QString& devID, int notificationID);
    void reloadNotification(const QString& devID, int notificationID);
    void silentLoad(const QString& devID, const QDateTime& time);
    void updateDevView(const QString& devID);
    // The newest of the room's rows, its last history entry and its last notification; invalid
    // when the device has none.
    QDateTime getLastItemTime(const QString& devID) const override;
    bool isCurrentView(const QString& devID) const override;
    bool isTransTask() const override;
    bool isTransTask(const QString& devID) const override;
    void allCancel();
    // Rebuilds the date lines of every room on the next turn of the event loop.
    void refreshDateItem() override;

    SlaveDevView* room(const QString& devID) const { return rooms_.value(devID); }
    SlaveDevView* currentRoom() const;

    void moveUp();
    void moveDown();
    void moveHome();
    void moveEnd();
    void movePageUp();
    void movePageDown();

signals:
    void sendSigAddDev(const QString& devID);
    void sendSigSelectedDev(const QString& devID);

public slots:
    void showHome();
    void recvSigSelectedDev(const QString& devID);
    void recvSigRemovedDev(const QString& devID);

private:
    explicit SlaveWidget(QWidget* parent);
    SlaveDevView* showDevViewCore(const QString& devID);
    SlaveDevView* roomFor(const QString& devID);

    SlaveHomeView* home_ = nullptr;
    QMap<QString, SlaveDevView*> rooms_;
    static SlaveWidget* instance_;
};
