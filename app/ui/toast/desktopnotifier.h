#pragma once

#include <functional>

#include <QHash>
#include <QObject>
#include <QString>

#include "db/notificationcontain.h"

// While the main window is hidden, pushed keys and finished transfers also go to the desktop's
// notification service (org.freedesktop.Notifications on the session bus), so they show where
// the desktop hides unknown windows such as our toasts. A pushed key's notification offers
// "Receive", a finished transfer's "Open folder". Where no such service answers, the caller's
// fallback (the toast) shows instead.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    static DesktopNotifier* instance();
    static void cleanUp();

    // `fallback` runs when no notification service took it.
    void pushedKey(const NotificationContain& notification, std::function<void()> fallback);
    void transferFinished(const QString& summary, const QString& body, const QString& folder);
    // A transfer ended with its history entry written: a notification when it succeeded and
    // the main window is hidden.
    void transferEnded(int historyId, bool received);
    // The main window is not on the screen (in the tray, minimised, or not made yet).
    static bool windowHidden();

signals:
    // "Show" on a notification: the main window to the front, on the room of the device (none
    // for a finished transfer).
    void showRequested(const QString& peerDevId);
    // "Receive" on a pushed key's notification.
    void receiveRequested(const NotificationContain& notification);

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    DesktopNotifier();
    struct Pending {
        NotificationContain notification;  // a pushed key: its receive
        QString folder;                    // a finished transfer: where its files are
    };
    void send(const QString& summary, const QString& body, const QStringList& actions, const Pending& pending,
              std::function<void()> fallback);

    QHash<uint, Pending> pending_;
    static DesktopNotifier* instance_;
};
