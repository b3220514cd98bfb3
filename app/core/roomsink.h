#pragma once

#include <QDateTime>
#include <QString>

class NotificationContain;

// Where the background services hand what they learn to the screens: the device rooms, the
// device list and the toasts. The main window implements it; without one nothing is shown, and
// the database changes happen all the same.
class RoomSink {
public:
    virtual ~RoomSink() = default;

    // A new notification row of that device.
    virtual void addNotification(const QString& peerDevId, int id) = 0;
    // A notification row that was written again (a repeated push of the same key).
    virtual void reloadNotification(const QString& peerDevId, int id) = 0;
    // The room loads its older entries up to that time without scrolling.
    virtual void silentLoad(const QString& peerDevId, const QDateTime& time) = 0;
    // A history entry that the room should show now.
    virtual void addDevHistory(const QString& peerDevId, int id) = 0;
    // A device that belongs in the device list.
    virtual void addDev(const QString& peerDevId) = 0;
    // The room's badge and last line changed.
    virtual void updateState(const QString& peerDevId) = 0;
    // A pop-up for a pushed key.
    virtual void showToast(const NotificationContain& notification) = 0;
};
