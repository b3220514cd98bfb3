#include "db/historymanager.h"

#include <limits>

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "core/log.h"
#include "db/sql.h"

HistoryManager* HistoryManager::instance_ = nullptr;

namespace {
// The entry of the newest unexpired DAYLINK row of a key (binds: key, now).
const char* const kLiveKey = "(SELECT MAINID FROM DAYLINK WHERE KEY=? AND EXPTIME > ? ORDER BY EXPTIME DESC LIMIT 1)";
// An entry whose key is still live (binds: now). Written per entry rather than as a list of all
// live keys, so that it follows the entry's own DAYLINK row through its index.
const char* const kUnexpired = "EXISTS (SELECT 1 FROM DAYLINK WHERE DAYLINK.MAINID = MAIN.ID AND DAYLINK.EXPTIME > ?)";
// Visible hybrid sends, hybrid receives and upload-mode receives of a device that did not
// succeed and whose key is still live (binds: now, device).
const QString kResumable = QString("(%1 AND PEERDEV = ? AND (TYPE = 3 OR TYPE = 5 OR TYPE = 4) AND RESULT != 0 "
                                   "AND HIDE=0)")
                               .arg(kUnexpired);

qint64 secs(const QDateTime& t) { return t.toSecsSinceEpoch(); }
} // namespace

HistoryManager* HistoryManager::instance()
{
    if (!instance_)
        instance_ = new HistoryManager();
    return instance_;
}

void HistoryManager::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

int HistoryManager::write(const HistoryContain& contain) const
{
    SQL* sql = SQL::instance();
    if (!sql->isUsable()) {
        Log::getLog(Log::Both) << "history: database not open, entry not written\n";
        return -1;
    }
    // IMMEDIATE takes the write lock up front, so a writer elsewhere makes this wait out the busy
    // time-out rather than fail halfway.
    if (!sql->update("BEGIN IMMEDIATE")) {
        Log::getLog(Log::Both) << "history: cannot start a transaction, entry not written\n";
        return -1;
    }
    const int id = insertMain(contain);
    if (id == -1 || !insertFile(id, contain) || !insertKeyInfo(id, contain) || !sql->commit()) {
        const QString reason = sql->lastError().text();
        sql->rollback();
        Log::getLog(Log::Both) << "history: write failed, nothing stored (" << reason << ")\n";
        return -1;
    }
    Log::getLog(Log::Both) << "write completed\n";
    return id;
}

int HistoryManager::insertMain(const HistoryContain& contain) const
{
    const QString peerDev = contain.isPeerDev() ? contain.getPeerDev() : QString();
    // No two entries of one device share a second, so TIME orders a room's pages without ties.
    qint64 t = secs(contain.getTime());
    while (isDuplicateTime(peerDev, t))
        ++t;
    const TransFileStateList& files = contain.getFileStateList();
    return SQL::instance()->insert(
        "INSERT INTO MAIN (TYPE, TIME, RESULT, PEERDEV, RECVPATH, COMMENT, FILECOUNT, TRANSCOUNT, FILESIZE, "
        "TRANSSIZE, HIDE, THUMB) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)",
        {int(contain.getTransTaskType().getType()), t, int(contain.getResult()), peerDev,
         contain.isRecvPath() ? contain.getRecvPath() : QString(), contain.isComment() ? contain.getComment() : QString(),
         files.count(), files.getTransCount(), files.getFileSize(), files.getTransSize(),
         contain.isMainThumb() ? contain.getMainThumb() : QByteArray()});
}

bool HistoryManager::isDuplicateTime(const QString& peerDev, qint64 t) const
{
    return count("SELECT COUNT(*) FROM MAIN WHERE PEERDEV=? AND TIME=?", {peerDev, t}) > 0;
}

bool HistoryManager::insertFile(int mainId, const HistoryContain& contain) const
{
    SQL* sql = SQL::instance();
    if (!sql->isUsable())
        return false;
    const TransFileStateList& files = contain.getFileStateList();
    Log::getLog(Log::Both) << "insert file start : " << QString::number(files.count()) << "\n";
    const QString statement = "INSERT INTO FILE (NAME, PATH, FILESIZE, TRANSSIZE, RESULT, MAINID) VALUES(?, ?, ?, ?, ?, ?)";
    // One prepared statement for the whole list: a transfer of many thousand files is written in
    // a moment, inside the transaction of write().
    QSqlQuery query(*sql);
    if (!query.prepare(statement)) {
        SQL::logFailure(query, statement);
        return false;
    }
    for (int i = 0; i < files.count(); ++i) {
        const TransFileState f = files.getAt(i);
        SQL::bindAll(query, {f.getName(), f.getPath(), f.getFileSize(), f.getTransSize(), f.getTransState(), mainId});
        if (!query.exec()) {
            SQL::logFailure(query, statement);
            return false;
        }
        if ((i + 1) % 100 == 0)
            Log::getLog(Log::Both) << "main id " << QString::number(mainId) << "  file count " << QString::number(i + 1)
                                   << "\n";
    }
    return true;
}

bool HistoryManager::insertKeyInfo(int mainId, const HistoryContain& contain) const
{
    // Every entry gets its row, a transfer without a key too.
    const HistoryKeyInfo& key = contain.getKeyInfo();
    return SQL::instance()->insert("INSERT INTO DAYLINK (KEY, URL, EXPTIME, REFRESHED, MAINID) VALUES(?, ?, ?, 0, ?)",
                                   {key.getKey(), key.getUrl(), secs(key.getExpTime()), mainId}) != -1;
}

bool HistoryManager::update(int id, const QString& comment, const QDateTime& expTime) const
{
    return updateComment(id, comment) && updateExpTime(id, expTime);
}

bool HistoryManager::updateComment(int id, const QString& comment) const
{
    return SQL::instance()->update("UPDATE MAIN SET COMMENT=? WHERE ID=?", {comment, id});
}

bool HistoryManager::updateExpTime(int id, const QDateTime& expTime) const
{
    return SQL::instance()->update("UPDATE DAYLINK SET EXPTIME=?, REFRESHED=1 WHERE MAINID=?", {secs(expTime), id});
}

bool HistoryManager::updateRefreshed(int id, bool flag) const
{
    return SQL::instance()->update("UPDATE DAYLINK SET REFRESHED=? WHERE MAINID=?", {flag ? 1 : 0, id});
}

bool HistoryManager::updateReceived(const QString& key, bool flag, const QDateTime& now) const
{
    return SQL::instance()->update(QString("UPDATE MAIN SET RECEIVED=? WHERE MAIN.ID IN %1").arg(kLiveKey),
                                   {flag ? 1 : 0, key, secs(now)});
}

bool HistoryManager::del(int id) const { return SQL::instance()->update("UPDATE MAIN SET HIDE=1 WHERE ID=?", {id}); }

bool HistoryManager::del(const QString& peerDev) const
{
    return SQL::instance()->update("UPDATE MAIN SET HIDE=1 WHERE PEERDEV=?", {peerDev});
}

bool HistoryManager::delShare() const { return SQL::instance()->update("UPDATE MAIN SET HIDE=1 WHERE TYPE=1"); }

bool HistoryManager::delRecvShare(const QString& devId, int mainId) const
{
    return SQL::instance()->update("UPDATE RECVSHAREDEV SET HIDE=1 WHERE DEVID = ? AND MAINID=?", {devId, mainId});
}

bool HistoryManager::delRecvShare(const QString& devId) const
{
    return SQL::instance()->update("UPDATE RECVSHAREDEV SET HIDE=1 WHERE DEVID = ?", {devId});
}

int HistoryManager::insertRecvShareDev(const QString& devId, const QString& key, const QDateTime& now) const
{
    SQL* sql = SQL::instance();
    QSqlQuery live = sql->select(
        "SELECT MAINID FROM DAYLINK WHERE KEY=? AND EXPTIME > ? ORDER BY EXPTIME DESC LIMIT 1", {key, secs(now)});
    if (!live.next())
        return -1;
    const int mainId = live.value(0).toInt();
    if (count("SELECT COUNT(*) FROM RECVSHAREDEV WHERE DEVID=? AND MAINID=?", {devId, mainId}) != 0) {
        sql->update("UPDATE RECVSHAREDEV SET HIDE=0 WHERE DEVID=? AND MAINID=?", {devId, mainId});
        return -1;
    }
    return sql->insert("INSERT INTO RECVSHAREDEV (DEVID, HIDE, MAINID) VALUES(?, 0, ?)", {devId, mainId});
}

HistoryContain HistoryManager::read(int id) const
{
    return readOne("SELECT * FROM MAIN WHERE ID=? AND HIDE=0", {id});
}

HistoryContain HistoryManager::read(const QString& key, const QString& peerDev, const QDateTime& now) const
{
    return readOne(QString("SELECT * FROM MAIN WHERE HIDE=0 AND PEERDEV=? AND MAIN.ID IN %1").arg(kLiveKey),
                   {peerDev, key, secs(now)});
}

HistoryContain HistoryManager::readLast(const QString& devId) const
{
    const QList<HistoryContain> newest = readRoom(devId, std::numeric_limits<qint64>::max(), 1);
    return newest.isEmpty() ? HistoryContain() : newest.first();
}

QList<HistoryContain> HistoryManager::read(const QString& devId, const QDateTime& before, int limit) const
{
    return readRoom(devId, secs(before), limit);
}

QList<HistoryContain> HistoryManager::readRoom(const QString& devId, qint64 t, int limit) const
{
    // A room holds the device's own transfers and the shares it received. Each half walks its own
    // index newest first and stops at the page size, so a page costs the same in a long history
    // as in a short one; the two halves never overlap (TYPE 1 against TYPE != 1).
    return readList("SELECT * FROM (SELECT * FROM MAIN WHERE PEERDEV = ? AND TIME < ? AND HIDE = 0 AND TYPE != 1 "
                    "ORDER BY TIME DESC LIMIT ?) "
                    "UNION ALL "
                    "SELECT * FROM (SELECT * FROM MAIN WHERE +TYPE = 1 AND TIME < ? AND HIDE = 0 AND MAIN.ID IN "
                    "(SELECT MAINID FROM RECVSHAREDEV WHERE DEVID = ? AND HIDE = 0) ORDER BY TIME DESC LIMIT ?) "
                    "ORDER BY TIME DESC LIMIT ?",
                    {devId, t, limit, t, devId, limit, limit});
}

QList<HistoryContain> HistoryManager::readShare(const QDateTime& before, int limit) const
{
    return readList("SELECT * FROM MAIN WHERE TIME < ? AND TYPE = 1 AND HIDE = 0 ORDER BY TIME DESC LIMIT ?",
                    {secs(before), limit});
}

HistoryContain HistoryManager::readFailedLast(const QString& peerDev, const QDateTime& now) const
{
    return readOne(QString("SELECT * FROM MAIN WHERE %1 ORDER BY TIME DESC LIMIT 1").arg(kResumable),
                   {secs(now), peerDev});
}

int HistoryManager::readResumedCount(const QString& peerDev, const QDateTime& now) const
{
    return count(QString("SELECT COUNT(*) FROM MAIN WHERE %1").arg(kResumable), {secs(now), peerDev});
}

int HistoryManager::readResumedCountShare(const QDateTime& now) const
{
    return count(QString("SELECT COUNT(*) FROM MAIN WHERE (%1 AND TYPE = 1 AND RESULT != 0 AND HIDE=0)").arg(kUnexpired),
                 {secs(now)});
}

TransFileStateList HistoryManager::readFileStateList(int mainId) const
{
    TransFileStateList list;
    QSqlQuery query = SQL::instance()->select("SELECT * FROM FILE WHERE MAINID=? ORDER BY ID", {mainId});
    for (int i = 0; query.next(); ++i)
        list.add(TransFileState(QString::number(i, 16), query.value("PATH").toString(), query.value("NAME").toString(),
                                query.value("FILESIZE").toLongLong(), query.value("TRANSSIZE").toLongLong(),
                                query.value("RESULT").toInt()));
    return list;
}

HistoryKeyInfo HistoryManager::readKeyInfo(int mainId) const
{
    QSqlQuery query = SQL::instance()->select("SELECT * FROM DAYLINK WHERE MAINID=? ORDER BY ID LIMIT 1", {mainId});
    if (!query.next())
        return HistoryKeyInfo::missing();
    return HistoryKeyInfo(query.value("KEY").toString(), query.value("URL").toString(),
                          QDateTime::fromSecsSinceEpoch(query.value("EXPTIME").toLongLong()),
                          query.value("REFRESHED").toInt() != 0);
}

int HistoryManager::getMainIDShareKey(const QString& key, const QDateTime& now) const
{
    QSqlQuery query = SQL::instance()->select(QString("SELECT ID FROM MAIN WHERE MAIN.ID IN %1").arg(kLiveKey),
                                              {key, secs(now)});
    return query.next() ? query.value(0).toInt() : -1;
}

bool HistoryManager::isShareKey(const QString& key, const QDateTime& now) const
{
    QSqlQuery query = SQL::instance()->select(QString("SELECT TYPE FROM MAIN WHERE MAIN.ID IN %1").arg(kLiveKey),
                                              {key, secs(now)});
    return query.next() && query.value(0).toInt() == TransTaskType::SEND_UPLOAD;
}

HistoryContain HistoryManager::toContain(const QSqlQuery& query) const
{
    const int id = query.value("ID").toInt();
    auto intOr = [&](const char* column) {
        const QVariant v = query.value(column);
        return v.isNull() ? qint64(-1) : v.toLongLong();
    };
    HistoryContain contain(id, TransTaskType(TransTaskType::Type(query.value("TYPE").toInt())),
                           HistoryContain::TransResult(query.value("RESULT").toInt()),
                           HistoryTransFileInfo(int(intOr("FILECOUNT")), int(intOr("TRANSCOUNT")), intOr("FILESIZE"),
                                                intOr("TRANSSIZE")),
                           QDateTime::fromSecsSinceEpoch(query.value("TIME").toLongLong()), readKeyInfo(id));
    const QString peerDev = query.value("PEERDEV").toString();
    if (!peerDev.isEmpty())
        contain.setPeerDev(peerDev);
    const QString comment = query.value("COMMENT").toString();
    if (!comment.isEmpty())
        contain.setComment(comment);
    const QString recvPath = query.value("RECVPATH").toString();
    if (!recvPath.isEmpty())
        contain.setRecvPath(recvPath);
    const QByteArray thumb = query.value("THUMB").toByteArray();
    if (!thumb.isEmpty())
        contain.setMainThumb(thumb);
    contain.setReceived(query.value("RECEIVED").toInt() != 0);
    contain.setExpended(query.value("EXPENDED").toInt() != 0);
    return contain;
}

HistoryContain HistoryManager::readOne(const QString& sql, const QVariantList& values) const
{
    QSqlQuery query = SQL::instance()->select(sql, values);
    return query.next() ? toContain(query) : HistoryContain();
}

QList<HistoryContain> HistoryManager::readList(const QString& sql, const QVariantList& values) const
{
    QList<HistoryContain> list;
    QSqlQuery query = SQL::instance()->select(sql, values);
    while (query.next())
        list.append(toContain(query));
    return list;
}

int HistoryManager::count(const QString& sql, const QVariantList& values) const
{
    QSqlQuery query = SQL::instance()->select(sql, values);
    return query.next() ? query.value(0).toInt() : 0;
}
