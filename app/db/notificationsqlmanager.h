#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "db/notificationcontain.h"

class QSqlQuery;

// Every statement on the notification table. Notifications are deleted when accepted or
// removed; expired ones stay, and the readers that care filter on the expiry. GUI thread only.
class NotificationSQLManager {
public:
    static NotificationSQLManager* instance();
    static void cleanUp();

    // The new id, or -1 (then no pop-up is shown).
    int write(const NotificationContain& contain) const;
    bool isDuplicateTime(const QString& peerDev, qint64 t) const;
    // A repeated push of the same key.
    bool update(int id, const QString& comment, const QDateTime& expTime, const QDateTime& time) const;
    bool del(int id) const;
    bool del(const QString& peerDev) const;
    NotificationContain read(int id) const;
    // The live notification of this key from this device.
    NotificationContain read(const QString& key, const QString& peerDev, const QDateTime& now) const;
    NotificationContain readLast(const QString& peerDev) const;
    NotificationContain readLast(const QString& peerDev, const QDateTime& expTime) const;
    // One page of a device room, newest first, strictly older than before.
    QList<NotificationContain> read(const QString& peerDev, const QDateTime& before, int limit) const;
    // The notifications of [since, before), oldest first.
    QList<NotificationContain> read(const QString& peerDev, const QDateTime& before, const QDateTime& since) const;
    // Live notifications that arrived since the device's room was last shown.
    int unShowCount(const QString& peerDev, const QDateTime& now) const;
    // When the next live notification of a device expires; invalid when it has none.
    QDateTime nextExpiry(const QString& peerDev, const QDateTime& now) const;

private:
    NotificationSQLManager() = default;
    int insertNotification(const NotificationContain& contain) const;
    static NotificationContain toContain(const QSqlQuery& query);
    NotificationContain readOne(const QString& sql, const QVariantList& values) const;
    QList<NotificationContain> readList(const QString& sql, const QVariantList& values) const;
    static NotificationSQLManager* instance_;
};
