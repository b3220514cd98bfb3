/*
 * Holds one notification row: the pushed key's details kept in a RecptKeyInfo, plus the local row
 * id and the time this device received it. The accessors forward to that key info, so the peer
 * device, sent and expiry times, file count, size, comment and thumbnail all come from it.
 */
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

#include "task/recptkeyinfo.h"

// One pushed key kept as a notification. The time is when this device received (or last
// refreshed) it.
class NotificationContain {
public:
    // A default-built value is invalid with id -1; NotificationSQLManager's readers return it when
    // no row matches.
    NotificationContain() = default;
    // For a row not yet stored: the id stays -1 until the database assigns one.
    NotificationContain(const RecptKeyInfo& keyInfo, const QDateTime& time)
        : keyInfo_(keyInfo), time_(time), valid_(true)
    {
    }
    NotificationContain(int id, const RecptKeyInfo& keyInfo, const QDateTime& time)
        : id_(id), keyInfo_(keyInfo), time_(time), valid_(true)
    {
    }

    bool isValid() const { return valid_; }
    int getID() const { return id_; }
    const RecptKeyInfo& getKeyInfo() const { return keyInfo_; }
    const QString& getKey() const { return keyInfo_.getKey(); }
    const QString& getProfile() const { return keyInfo_.getProfile(); }
    const QString& getPeerDev() const { return keyInfo_.getPeerDevID(); }
    const QDateTime& getSentTime() const { return keyInfo_.getSentTime(); }
    const QDateTime& getExpTime() const { return keyInfo_.getExpTime(); }
    int getFileCount() const { return keyInfo_.getFileCount(); }
    qint64 getFileSize() const { return keyInfo_.getFileSize(); }
    const QString& getComment() const { return keyInfo_.getComment(); }
    const QByteArray& getThumb() const { return keyInfo_.getThumbnail(); }
    const QDateTime& getTime() const { return time_; }

private:
    int id_ = -1;
    RecptKeyInfo keyInfo_;
    QDateTime time_;
    bool valid_ = false;
};

Q_DECLARE_METATYPE(NotificationContain)
