#pragma once

#include <QDBusAbstractInterface>

// The desktop's notification service (org.freedesktop.Notifications) as a Qt object: its two
// signals arrive as this object's signals once something connects to them.
class NotificationsBus : public QDBusAbstractInterface {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";

    NotificationsBus(const QDBusConnection& bus, QObject* parent)
        : QDBusAbstractInterface(kService, kPath, kInterface, bus, parent)
    {
    }

signals:
    // The names are the service's.
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);
};
