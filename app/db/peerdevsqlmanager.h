#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "db/peerdevcontain.h"

// Every statement on the peer device table. Devices are hidden rather than deleted, except when
// the service's device list says to remove one. GUI thread only.
class PeerDevSQLManager {
public:
    enum DevType : int {
        DEV_LISTED = 0,     // the user's devices, devices added or selected, devices that pushed a key
        DEV_NEARBY = 1,     // seen nearby, or removed from the list by the user
        DEV_SHARELINK = 2,  // received a key this device shared; listed for three days
    };
    static const qint64 kShareLinkLifeSecs = 259200;

    // Creates the manager; the first creation for a user seeds the table from the history and the
    // notifications.
    static PeerDevSQLManager* instance();
    static void cleanUp();

    bool isDev(const QString& devId) const;
    // The visible row, or an invalid record.
    PeerDevContain read(const QString& devId) const;
    int insert(const PeerDevContain& contain, DevType type) const;
    bool update(const PeerDevContain& contain) const;
    void insertOrUpdate(const QString& devId, DevType type, bool onlyIfHidden) const;
    bool del(const QString& devId) const;
    bool updateHide(const QString& devId, bool hide) const;
    bool getHide(const QString& devId) const;
    DevType getType(const QString& devId) const;
    bool updateType(const QString& devId, DevType type) const;
    QDateTime getCreateTime(const QString& devId) const;
    bool updateCrateTime(const QString& devId, const QDateTime& time) const;
    QString getShareLinkKey(const QString& devId) const;
    bool updateShareLinkKey(const QString& devId, const QString& key) const;
    QString getLastComment(const QString& devId) const;
    bool updateLastComment(const QString& devId, const QString& comment) const;
    QDateTime getExposedTime(const QString& devId) const;
    bool updateExposedTime(const QString& devId, const QDateTime& time) const;
    void updateHideIfcreateTimeExpiredOnShareLink(const QString& devId) const;
    // The device list, most recent activity first.
    QStringList readAll() const;
    QStringList readTop(int n) const;

private:
    PeerDevSQLManager() = default;
    void initTable() const;
    QStringList readList(int limit) const;
    QVariant value(const QString& sql, const QString& devId) const;
    static PeerDevSQLManager* instance_;
};
