/*
 * Stores and reads transfer history in database tables: MAIN holds one row per entry, FILE its
 * files, DAYLINK its key and expiry, and RECVSHAREDEV which devices received a share entry.
 * write() puts an entry into three of them inside one transaction; the update and del calls change
 * or hide rows, where a delete only sets HIDE. Each successful change is reported through
 * DbChanges with the device it concerns, found by peerOf when only an id is at hand. Readers go
 * through readList, which attaches each entry's first DAYLINK row and builds HistoryContain values
 * newest first.
 */
#include "db/historymanager.h"

#include <limits>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include "core/log.h"
#include "db/dbchanges.h"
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
const QString kResumable = QString(
                               "(%1 AND PEERDEV = ? AND (TYPE = 3 OR TYPE = 5 OR TYPE = 4) AND RESULT != 0 "
                               "AND HIDE=0)")
                               .arg(kUnexpired);

// Times are stored as whole seconds since the epoch, so milliseconds are dropped and two times
// within one second compare equal.
qint64 secs(const QDateTime& t) { return t.toSecsSinceEpoch(); }

// A record with no peer device set gives an empty id, which DbChanges reads as any device.
QString peerOf(const HistoryContain& contain) { return contain.isPeerDev() ? contain.getPeerDev() : QString(); }

// Costs one more query each call; an unknown id gives an empty device. The updates that use it
// never change PEERDEV, so it names the same device whether it runs before or after their
// statement.
QString peerOf(int mainId)
{
    QSqlQuery query = SQL::instance()->select("SELECT PEERDEV FROM MAIN WHERE ID=?", {mainId});
    return query.next() ? query.value(0).toString() : QString();
}

// The device a statement that went through changed; empty for a share entry, which shows in the
// rooms of every device that took it.
bool told(bool done, const QString& devID)
{
    // The result is returned unchanged so a caller can wrap its statement in the call.
    if (done)
        DbChanges::instance()->history(devID);
    return done;
}

// The insert form: -1 is a failed insert and is not reported.
int told(int id, const QString& devID)
{
    if (id != -1)
        DbChanges::instance()->history(devID);
    return id;
}
}  // namespace

// Created on first use; cleanUp() deletes it and a later call makes a new one.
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

// The three inserts run in this order because FILE and DAYLINK rows need the MAIN id; any failure,
// or a failed commit, rolls back all of them and gives -1, otherwise the new MAIN id.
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
        // The error text is taken before the rollback, which could replace it.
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
    // Example: with entries of this device at seconds 100 and 101, a new one at 100 is stored at
    // 102.
    while (isDuplicateTime(peerDev, t))
        ++t;
    const TransFileStateList& files = contain.getFileStateList();
    return told(
        SQL::instance()->insert(
            "INSERT INTO MAIN (TYPE, TIME, RESULT, PEERDEV, RECVPATH, COMMENT, FILECOUNT, TRANSCOUNT, FILESIZE, "
            "TRANSSIZE, HIDE, THUMB, ERRORCODE, ROUTE) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)",
            {int(contain.getTransTaskType().getType()), t, int(contain.getResult()), peerDev,
             contain.isRecvPath() ? contain.getRecvPath() : QString(),
             contain.isComment() ? contain.getComment() : QString(), files.count(), files.getTransCount(),
             files.getFileSize(), files.getTransSize(), contain.isMainThumb() ? contain.getMainThumb() : QByteArray(),
             contain.getErrorCode(), contain.getRoute().bits()}),
        peerDev);
}

bool HistoryManager::isDuplicateTime(const QString& peerDev, qint64 t) const
{
    return count("SELECT COUNT(*) FROM MAIN WHERE PEERDEV=? AND TIME=?", {peerDev, t}) > 0;
}

// An empty list returns true without any report; a failed row stops the loop and returns false,
// leaving write() to roll back the rows already inserted.
bool HistoryManager::insertFile(int mainId, const HistoryContain& contain) const
{
    SQL* sql = SQL::instance();
    if (!sql->isUsable())
        return false;
    const TransFileStateList& files = contain.getFileStateList();
    Log::getLog(Log::Both) << "insert file start : " << QString::number(files.count()) << "\n";
    const QString statement =
        "INSERT INTO FILE (NAME, PATH, FILESIZE, TRANSSIZE, RESULT, MAINID) VALUES(?, ?, ?, ?, ?, ?)";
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
        // Reports once, after the first row, rather than once per file.
        if (i == 0)
            DbChanges::instance()->history(peerOf(contain));
        // Logs progress every 100 rows, e.g. after rows 100, 200 and 300.
        if ((i + 1) % 100 == 0)
            Log::getLog(Log::Both) << "main id " << QString::number(mainId) << "  file count " << QString::number(i + 1)
                                   << "\n";
    }
    return true;
}

// REFRESHED starts at 0. A record without a key stores the default HistoryKeyInfo, empty texts and
// an expiry at the moment that info was made, so the entry stops counting as live once now passes
// that second.
bool HistoryManager::insertKeyInfo(int mainId, const HistoryContain& contain) const
{
    // Every entry gets its row, a transfer without a key too.
    const HistoryKeyInfo& key = contain.getKeyInfo();
    return told(SQL::instance()->insert(
                    "INSERT INTO DAYLINK (KEY, URL, EXPTIME, REFRESHED, MAINID) VALUES(?, ?, ?, 0, ?)",
                    {key.getKey(), key.getUrl(), secs(key.getExpTime()), mainId}),
                peerOf(contain)) != -1;
}

// The expiry is written only if the comment update succeeded; the comment change stays if the
// expiry update then fails.
bool HistoryManager::update(int id, const QString& comment, const QDateTime& expTime) const
{
    return updateComment(id, comment) && updateExpTime(id, expTime);
}

bool HistoryManager::updateComment(int id, const QString& comment) const
{
    return told(SQL::instance()->update("UPDATE MAIN SET COMMENT=? WHERE ID=?", {comment, id}), peerOf(id));
}

// A new expiry also marks the key as refreshed; updateRefreshed can set the flag back.
bool HistoryManager::updateExpTime(int id, const QDateTime& expTime) const
{
    return told(
        SQL::instance()->update("UPDATE DAYLINK SET EXPTIME=?, REFRESHED=1 WHERE MAINID=?", {secs(expTime), id}),
        peerOf(id));
}

bool HistoryManager::updateRefreshed(int id, bool flag) const
{
    return told(SQL::instance()->update("UPDATE DAYLINK SET REFRESHED=? WHERE MAINID=?", {flag ? 1 : 0, id}),
                peerOf(id));
}

// The id is looked up only to name the device for the report; the update itself finds the entry
// again through the newest live key row, binding flag, key and now in that order.
bool HistoryManager::updateReceived(const QString& key, bool flag, const QDateTime& now) const
{
    const int id = getMainIDShareKey(key, now);
    return told(SQL::instance()->update(QString("UPDATE MAIN SET RECEIVED=? WHERE MAIN.ID IN %1").arg(kLiveKey),
                                        {flag ? 1 : 0, key, secs(now)}),
                peerOf(id));
}

// Hides rather than deletes: the row, its files and its key row stay, and read(), the room, share
// and resumable queries skip it.
bool HistoryManager::del(int id) const
{
    return told(SQL::instance()->update("UPDATE MAIN SET HIDE=1 WHERE ID=?", {id}), peerOf(id));
}

bool HistoryManager::del(const QString& peerDev) const
{
    return told(SQL::instance()->update("UPDATE MAIN SET HIDE=1 WHERE PEERDEV=?", {peerDev}), peerDev);
}

// Hides every share entry (TYPE 1) of all devices; the report has an empty id since any room may
// show them.
bool HistoryManager::delShare() const
{
    return told(SQL::instance()->update("UPDATE MAIN SET HIDE=1 WHERE TYPE=1"), QString());
}

// Hides only this device's link to the share, so the share entry itself stays.
bool HistoryManager::delRecvShare(const QString& devId, int mainId) const
{
    return told(SQL::instance()->update("UPDATE RECVSHAREDEV SET HIDE=1 WHERE DEVID = ? AND MAINID=?", {devId, mainId}),
                devId);
}

bool HistoryManager::delRecvShare(const QString& devId) const
{
    return told(SQL::instance()->update("UPDATE RECVSHAREDEV SET HIDE=1 WHERE DEVID = ?", {devId}), devId);
}

// -1 means either that the key has no live row or that the device already had a link, which is
// then made visible again; otherwise the new link row's id.
int HistoryManager::insertRecvShareDev(const QString& devId, const QString& key, const QDateTime& now) const
{
    SQL* sql = SQL::instance();
    QSqlQuery live = sql->select("SELECT MAINID FROM DAYLINK WHERE KEY=? AND EXPTIME > ? ORDER BY EXPTIME DESC LIMIT 1",
                                 {key, secs(now)});
    if (!live.next())
        return -1;
    const int mainId = live.value(0).toInt();
    live.finish();  // an open read would hold back the commit of the writes below
    if (count("SELECT COUNT(*) FROM RECVSHAREDEV WHERE DEVID=? AND MAINID=?", {devId, mainId}) != 0) {
        told(sql->update("UPDATE RECVSHAREDEV SET HIDE=0 WHERE DEVID=? AND MAINID=?", {devId, mainId}), devId);
        return -1;
    }
    return told(sql->insert("INSERT INTO RECVSHAREDEV (DEVID, HIDE, MAINID) VALUES(?, 0, ?)", {devId, mainId}), devId);
}

// A hidden or unknown id gives the default, invalid HistoryContain.
HistoryContain HistoryManager::read(int id) const { return readOne("SELECT * FROM MAIN WHERE ID=? AND HIDE=0", {id}); }

HistoryContain HistoryManager::read(const QString& key, const QString& peerDev, const QDateTime& now) const
{
    // The values follow the placeholders: PEERDEV first, then the key and now of kLiveKey.
    return readOne(QString("SELECT * FROM MAIN WHERE HIDE=0 AND PEERDEV=? AND MAIN.ID IN %1").arg(kLiveKey),
                   {peerDev, key, secs(now)});
}

HistoryContain HistoryManager::readLast(const QString& devId) const
{
    // The largest qint64 as the bound lets every time through, and a page of one gives the newest
    // entry.
    const QList<HistoryContain> newest = readRoom(devId, std::numeric_limits<qint64>::max(), 1);
    return newest.isEmpty() ? HistoryContain() : newest.first();
}

QList<HistoryContain> HistoryManager::read(const QString& devId, const QDateTime& before, int limit) const
{
    return readRoom(devId, secs(before), limit);
}

QList<HistoryContain> HistoryManager::readRoom(const QString& devId, qint64 t, int limit) const
{
    // A room holds the device's own transfers and the shares it received (TYPE != 1 against
    // TYPE 1: the two never overlap). The own half walks the device's index newest first and stops
    // at the page size. When that fills the page, only shares newer than its oldest row can still
    // get in, and those are found through the share index within that time span, so a page costs
    // the same in a long history as in a short one. Otherwise the device's own share rows are
    // sorted (a device with few transfers of its own).
    QList<HistoryContain> own = readList(
        "SELECT * FROM MAIN WHERE PEERDEV = ? AND TIME < ? AND HIDE = 0 AND TYPE != 1 ORDER BY TIME DESC "
        "LIMIT ?",
        {devId, t, limit});
    QList<HistoryContain> shares;
    // Example: with limit 3 and own entries at 50, 40 and 30, shares are searched only in [30, t);
    // shares at 45 and 30 merge into the page 50, 45, 40.
    if (limit > 0 && own.size() == limit)
        shares = readList(
            "SELECT * FROM MAIN WHERE TYPE = 1 AND HIDE = 0 AND TIME < ? AND TIME >= ? AND EXISTS (SELECT 1 FROM "
            "RECVSHAREDEV S WHERE S.DEVID = ? AND S.HIDE = 0 AND S.MAINID = MAIN.ID) ORDER BY TIME DESC LIMIT ?",
            {t, secs(own.last().getTime()), devId, limit});
    else
        shares = readList(
            "SELECT * FROM MAIN WHERE ID IN (SELECT M.ID FROM RECVSHAREDEV S CROSS JOIN MAIN M ON M.ID = S.MAINID "
            "WHERE S.DEVID = ? AND S.HIDE = 0 AND M.TYPE = 1 AND M.HIDE = 0 AND M.TIME < ? ORDER BY M.TIME DESC "
            "LIMIT ?)",
            {devId, t, limit});
    if (shares.isEmpty())
        return own;
    // Both lists are newest first: merge them and keep the page.
    QList<HistoryContain> page;
    int i = 0, j = 0;
    while (page.size() < limit && (i < own.size() || j < shares.size())) {
        // Equal times go to the own entry first.
        const bool takeOwn = j >= shares.size() || (i < own.size() && own[i].getTime() >= shares[j].getTime());
        page.append(takeOwn ? own[i++] : shares[j++]);
    }
    return page;
}

QList<HistoryContain> HistoryManager::readShare(const QDateTime& before, int limit) const
{
    // Shares of every device, newest first before the given time.
    return readList("SELECT * FROM MAIN WHERE TIME < ? AND TYPE = 1 AND HIDE = 0 ORDER BY TIME DESC LIMIT ?",
                    {secs(before), limit});
}

HistoryContain HistoryManager::readFailedLast(const QString& peerDev, const QDateTime& now) const
{
    // The values follow kResumable's placeholders: now for the key check, then the device.
    return readOne(QString("SELECT * FROM MAIN WHERE %1 ORDER BY TIME DESC LIMIT 1").arg(kResumable),
                   {secs(now), peerDev});
}

int HistoryManager::readResumedCount(const QString& peerDev, const QDateTime& now) const
{
    return count(QString("SELECT COUNT(*) FROM MAIN WHERE %1").arg(kResumable), {secs(now), peerDev});
}

QDateTime HistoryManager::nextResumableExpiry(const QString& peerDev, const QDateTime& now) const
{
    // The same kinds of entries as kResumable, joined to every DAYLINK row rather than tested by
    // EXISTS; MIN gives the soonest expiry still ahead. No such entry, or a failed query, gives an
    // invalid QDateTime.
    QSqlQuery* query = SQL::instance()->run(
        "SELECT MIN(DAYLINK.EXPTIME) FROM MAIN JOIN DAYLINK ON DAYLINK.MAINID = MAIN.ID WHERE MAIN.PEERDEV = ? AND "
        "(MAIN.TYPE = 3 OR MAIN.TYPE = 5 OR MAIN.TYPE = 4) AND MAIN.RESULT != 0 AND MAIN.HIDE=0 AND DAYLINK.EXPTIME > "
        "?",
        {peerDev, secs(now)});
    if (!query)
        return QDateTime();
    const QVariant next = query->next() ? query->value(0) : QVariant();
    query->finish();
    return next.isNull() ? QDateTime() : QDateTime::fromSecsSinceEpoch(next.toLongLong());
}

int HistoryManager::readResumedCountShare(const QDateTime& now) const
{
    // Counts share entries that did not succeed and whose key is still live, across all devices.
    return count(
        QString("SELECT COUNT(*) FROM MAIN WHERE (%1 AND TYPE = 1 AND RESULT != 0 AND HIDE=0)").arg(kUnexpired),
        {secs(now)});
}

TransFileStateList HistoryManager::readFileStateList(int mainId) const
{
    TransFileStateList list;
    QSqlQuery* query = SQL::instance()->run(
        "SELECT PATH, NAME, FILESIZE, TRANSSIZE, RESULT FROM FILE WHERE MAINID=? ORDER BY ID", {mainId});
    if (!query)
        return list;
    // Each file gets its row position in hexadecimal as its id, e.g. the eleventh file gets "a";
    // ORDER BY ID keeps the order insertFile wrote them in.
    for (int i = 0; query->next(); ++i)
        list.add(TransFileState(QString::number(i, 16), query->value(0).toString(), query->value(1).toString(),
                                query->value(2).toLongLong(), query->value(3).toLongLong(), query->value(4).toInt()));
    query->finish();
    return list;
}

HistoryKeyInfo HistoryManager::readKeyInfo(int mainId) const
{
    // The first DAYLINK row by id, the same row withKeyRow attaches; none gives
    // HistoryKeyInfo::missing().
    QSqlQuery query = SQL::instance()->select("SELECT * FROM DAYLINK WHERE MAINID=? ORDER BY ID LIMIT 1", {mainId});
    if (!query.next())
        return HistoryKeyInfo::missing();
    return HistoryKeyInfo(query.value("KEY").toString(), query.value("URL").toString(),
                          QDateTime::fromSecsSinceEpoch(query.value("EXPTIME").toLongLong()),
                          query.value("REFRESHED").toInt() != 0);
}

int HistoryManager::getMainIDShareKey(const QString& key, const QDateTime& now) const
{
    // -1 when the key has no row expiring after now.
    QSqlQuery query =
        SQL::instance()->select(QString("SELECT ID FROM MAIN WHERE MAIN.ID IN %1").arg(kLiveKey), {key, secs(now)});
    return query.next() ? query.value(0).toInt() : -1;
}

bool HistoryManager::isShareKey(const QString& key, const QDateTime& now) const
{
    QSqlQuery query =
        SQL::instance()->select(QString("SELECT TYPE FROM MAIN WHERE MAIN.ID IN %1").arg(kLiveKey), {key, secs(now)});
    // True only when the live key's entry is of type SEND_UPLOAD.
    return query.next() && query.value(0).toInt() == TransTaskType::SEND_UPLOAD;
}

namespace {
// Positions of the columns a history reader needs, looked up once per query rather than by name
// for every value of every row.
struct Columns {
    // indexOf gives -1 for a column the result lacks; toContain checks this for ERRORCODE and
    // ROUTE only.
    explicit Columns(const QSqlRecord& r)
        : id(r.indexOf("ID")),
          type(r.indexOf("TYPE")),
          result(r.indexOf("RESULT")),
          time(r.indexOf("TIME")),
          fileCount(r.indexOf("FILECOUNT")),
          transCount(r.indexOf("TRANSCOUNT")),
          fileSize(r.indexOf("FILESIZE")),
          transSize(r.indexOf("TRANSSIZE")),
          peerDev(r.indexOf("PEERDEV")),
          comment(r.indexOf("COMMENT")),
          recvPath(r.indexOf("RECVPATH")),
          thumb(r.indexOf("THUMB")),
          received(r.indexOf("RECEIVED")),
          expended(r.indexOf("EXPENDED")),
          key(r.indexOf("DL_KEY")),
          url(r.indexOf("DL_URL")),
          expTime(r.indexOf("DL_EXPTIME")),
          refreshed(r.indexOf("DL_REFRESHED")),
          errorCode(r.indexOf("ERRORCODE")),
          route(r.indexOf("ROUTE"))
    {
    }
    int id, type, result, time, fileCount, transCount, fileSize, transSize, peerDev, comment, recvPath, thumb, received,
        expended, key, url, expTime, refreshed, errorCode, route;
};

// Each entry comes with its first DAYLINK row in the same statement, so a page of a room is one
// statement instead of one more per entry.
QString withKeyRow(const QString& mainRows)
{
    // Any SELECT of MAIN rows becomes the subquery R. The LEFT JOIN keeps entries with no DAYLINK
    // row, whose DL_ columns are then NULL, and the DL_ aliases give the key columns names of
    // their own. The outer ORDER BY puts every result newest first, whatever the inner order.
    return QString(
               "SELECT R.*, DL.KEY AS DL_KEY, DL.URL AS DL_URL, DL.EXPTIME AS DL_EXPTIME, DL.REFRESHED AS "
               "DL_REFRESHED FROM (%1) R LEFT JOIN DAYLINK DL ON DL.ID = (SELECT MIN(ID) FROM DAYLINK WHERE "
               "MAINID = R.ID) ORDER BY R.TIME DESC")
        .arg(mainRows);
}

HistoryContain toContain(const QSqlQuery& q, const Columns& c)
{
    // A NULL count or size reads as -1, so a value never stored is told apart from 0.
    auto intOr = [&](int column) {
        const QVariant v = q.value(column);
        return v.isNull() ? qint64(-1) : v.toLongLong();
    };
    const QVariant key = q.value(c.key);
    // A NULL key means no DAYLINK row was joined, and the entry gets missing(), expiring at time
    // 0.
    const HistoryKeyInfo keyInfo = key.isNull()
                                       ? HistoryKeyInfo::missing()
                                       : HistoryKeyInfo(key.toString(), q.value(c.url).toString(),
                                                        QDateTime::fromSecsSinceEpoch(q.value(c.expTime).toLongLong()),
                                                        q.value(c.refreshed).toInt() != 0);
    HistoryContain contain(
        q.value(c.id).toInt(), TransTaskType(TransTaskType::Type(q.value(c.type).toInt())),
        HistoryContain::TransResult(q.value(c.result).toInt()),
        HistoryTransFileInfo(int(intOr(c.fileCount)), int(intOr(c.transCount)), intOr(c.fileSize), intOr(c.transSize)),
        QDateTime::fromSecsSinceEpoch(q.value(c.time).toLongLong()), keyInfo);
    const QString peerDev = q.value(c.peerDev).toString();
    // Empty texts and thumbnails are left unset, so an empty comment reads back as no comment.
    if (!peerDev.isEmpty())
        contain.setPeerDev(peerDev);
    const QString comment = q.value(c.comment).toString();
    if (!comment.isEmpty())
        contain.setComment(comment);
    const QString recvPath = q.value(c.recvPath).toString();
    if (!recvPath.isEmpty())
        contain.setRecvPath(recvPath);
    const QByteArray thumb = q.value(c.thumb).toByteArray();
    if (!thumb.isEmpty())
        contain.setMainThumb(thumb);
    // The two flags are always set, so isReceived() and isExpended() are true on every record read
    // here.
    contain.setReceived(q.value(c.received).toInt() != 0);
    contain.setExpended(q.value(c.expended).toInt() != 0);
    if (c.errorCode >= 0)
        contain.setErrorCode(q.value(c.errorCode).toInt());
    if (c.route >= 0)
        contain.setRoute(TransferRoute::fromBits(q.value(c.route).toInt()));
    return contain;
}
}  // namespace

HistoryContain HistoryManager::readOne(const QString& sql, const QVariantList& values) const
{
    const QList<HistoryContain> list = readList(sql, values);
    return list.isEmpty() ? HistoryContain() : list.first();
}

QList<HistoryContain> HistoryManager::readList(const QString& sql, const QVariantList& values) const
{
    QList<HistoryContain> list;
    // A failed statement gives null and an empty list; finish() releases the read so later writes
    // are not held back.
    QSqlQuery* query = SQL::instance()->run(withKeyRow(sql), values);
    if (!query)
        return list;
    const Columns columns(query->record());
    while (query->next())
        list.append(toContain(*query, columns));
    query->finish();
    return list;
}

int HistoryManager::count(const QString& sql, const QVariantList& values) const
{
    QSqlQuery* query = SQL::instance()->run(sql, values);
    if (!query)
        return 0;
    // 0 both when the statement fails and when it counts nothing.
    const int n = query->next() ? query->value(0).toInt() : 0;
    query->finish();
    return n;
}
