#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "db/historycontain.h"
#include "db/historykeyinfo.h"
#include "task/transfilestatelist.h"

class QSqlQuery;

// Every statement on the history tables (MAIN, FILE, DAYLINK, RECVSHAREDEV). Rows are hidden,
// never deleted. Readers return invalid records, empty lists or 0 when nothing matches or the
// database is unusable. GUI thread only.
class HistoryManager {
public:
    static HistoryManager* instance();
    static void cleanUp();

    // Writes one finished transfer (its MAIN, FILE and DAYLINK rows in one transaction, so they
    // land together or not at all). The new MAIN id, or -1.
    int write(const HistoryContain& contain) const;
    int insertMain(const HistoryContain& contain) const;
    bool isDuplicateTime(const QString& peerDev, qint64 t) const;
    bool insertFile(int mainId, const HistoryContain& contain) const;
    bool insertKeyInfo(int mainId, const HistoryContain& contain) const;

    bool update(int id, const QString& comment, const QDateTime& expTime) const;
    bool updateComment(int id, const QString& comment) const;
    bool updateExpTime(int id, const QDateTime& expTime) const;
    bool updateRefreshed(int id, bool flag) const;
    bool updateReceived(const QString& key, bool flag, const QDateTime& now) const;
    bool del(int id) const;
    // Clears a device room.
    bool del(const QString& peerDev) const;
    // Clears every share entry.
    bool delShare() const;
    bool delRecvShare(const QString& devId, int mainId) const;
    bool delRecvShare(const QString& devId) const;
    // Notes that a device received a shared key: the new row id, or -1 (no live share of that
    // key, or the device already had it, in which case its row becomes visible again).
    int insertRecvShareDev(const QString& devId, const QString& key, const QDateTime& now) const;

    HistoryContain read(int id) const;
    // The visible entry of that device whose key is still live.
    HistoryContain read(const QString& key, const QString& peerDev, const QDateTime& now) const;
    // The newest entry of a device room: its own transfers plus the shares it received.
    HistoryContain readLast(const QString& devId) const;
    // One page of a device room, newest first, strictly older than before.
    QList<HistoryContain> read(const QString& devId, const QDateTime& before, int limit) const;
    // One page of the share view, newest first, strictly older than before.
    QList<HistoryContain> readShare(const QDateTime& before, int limit) const;
    // The newest resumable entry of a device, and how many there are (the room's badge).
    HistoryContain readFailedLast(const QString& peerDev, const QDateTime& now) const;
    int readResumedCount(const QString& peerDev, const QDateTime& now) const;
    // When the next of those keys expires (after now); invalid when none will.
    QDateTime nextResumableExpiry(const QString& peerDev, const QDateTime& now) const;
    // Unfinished shares whose key is still live.
    int readResumedCountShare(const QDateTime& now) const;
    TransFileStateList readFileStateList(int mainId) const;
    HistoryKeyInfo readKeyInfo(int mainId) const;
    int getMainIDShareKey(const QString& key, const QDateTime& now) const;
    bool isShareKey(const QString& key, const QDateTime& now) const;

private:
    HistoryManager() = default;
    QList<HistoryContain> readRoom(const QString& devId, qint64 before, int limit) const;
    HistoryContain readOne(const QString& sql, const QVariantList& values) const;
    QList<HistoryContain> readList(const QString& sql, const QVariantList& values) const;
    int count(const QString& sql, const QVariantList& values) const;
    static HistoryManager* instance_;
};
