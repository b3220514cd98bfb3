/*
 * Stores pushed-key notifications in the NOTIFICATION table and reads them back through the SQL
 * singleton. Times cross that boundary as whole seconds since the epoch. Each insert, update or
 * delete that succeeds reports the affected peer device to DbChanges. Reads go through readOne or
 * readList, which build each row with toContain and give an invalid value or an empty list when
 * nothing matches.
 */
#include "db/notificationsqlmanager.h"

#include <QSqlQuery>
#include <QVariant>

#include "db/dbchanges.h"
#include "db/sql.h"

NotificationSQLManager* NotificationSQLManager::instance_ = nullptr;

namespace {
// Sub-second precision is dropped, so two times within the same second are equal once stored.
qint64 secs(const QDateTime& t) { return t.toSecsSinceEpoch(); }
QDateTime fromSecs(const QVariant& v) { return QDateTime::fromSecsSinceEpoch(v.toLongLong()); }

// An empty string when no row has that id.
QString peerOf(int id)
{
    QSqlQuery query = SQL::instance()->select("SELECT PEERDEV FROM NOTIFICATION WHERE ID=?", {id});
    return query.next() ? query.value(0).toString() : QString();
}

// Returns done unchanged, so callers can return it in one expression; a failed statement sends no
// change notice.
bool told(bool done, const QString& devID)
{
    if (done)
        DbChanges::instance()->notification(devID);
    return done;
}
}  // namespace

NotificationSQLManager* NotificationSQLManager::instance()
{
    if (!instance_)
        instance_ = new NotificationSQLManager();
    return instance_;
}

void NotificationSQLManager::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

int NotificationSQLManager::write(const NotificationContain& contain) const { return insertNotification(contain); }

int NotificationSQLManager::insertNotification(const NotificationContain& contain) const
{
    // One second per notification and device, so TIME orders a room without ties.
    qint64 t = secs(contain.getTime());
    // Moves the time forward a second at a time until it is free. If this device already has rows
    // at 1000 and 1001 and the notification says 1000, the new row gets 1002. The stored TIME can
    // therefore lie a few seconds after the contain's time.
    while (isDuplicateTime(contain.getPeerDev(), t))
        ++t;
    const int id = SQL::instance()->insert(
        "INSERT INTO NOTIFICATION (KEY, PROFILE, PEERDEV, SENTTIME, EXPIRESTIME, FILECOUNT, "
        "FILESIZE, COMMENT, TIME, THUMB) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {contain.getKey(), contain.getProfile(), contain.getPeerDev(), secs(contain.getSentTime()),
         secs(contain.getExpTime()), contain.getFileCount(), contain.getFileSize(), contain.getComment(), t,
         contain.getThumb()});
    told(id != -1, contain.getPeerDev());
    return id;
}

bool NotificationSQLManager::isDuplicateTime(const QString& peerDev, qint64 t) const
{
    QSqlQuery query =
        SQL::instance()->select("SELECT COUNT(*) FROM NOTIFICATION WHERE PEERDEV=? AND TIME=?", {peerDev, t});
    return query.next() && query.value(0).toInt() > 0;
}

bool NotificationSQLManager::update(int id, const QString& comment, const QDateTime& expTime,
                                    const QDateTime& time) const
{
    // peerOf is evaluated as an argument, and C++ leaves the order unspecified. The update does
    // not touch PEERDEV, so it yields the same device whichever runs first.
    return told(SQL::instance()->update("UPDATE NOTIFICATION SET COMMENT=?, EXPIRESTIME=?, TIME=? WHERE ID=?",
                                        {comment, secs(expTime), secs(time), id}),
                peerOf(id));
}

bool NotificationSQLManager::del(int id) const
{
    // The device is looked up first: the row is gone afterwards.
    const QString peerDev = peerOf(id);
    return told(SQL::instance()->del("DELETE FROM NOTIFICATION WHERE ID=?", {id}), peerDev);
}

bool NotificationSQLManager::del(const QString& peerDev) const
{
    return told(SQL::instance()->del("DELETE FROM NOTIFICATION WHERE PEERDEV=?", {peerDev}), peerDev);
}

NotificationContain NotificationSQLManager::read(int id) const
{
    return readOne("SELECT * FROM NOTIFICATION WHERE ID=?", {id});
}

NotificationContain NotificationSQLManager::read(const QString& key, const QString& peerDev, const QDateTime& now) const
{
    // Among rows for that key and device that are unexpired at now, this returns the one expiring
    // last. An expiry equal to now counts as expired.
    return readOne(
        "SELECT * FROM NOTIFICATION WHERE KEY=? AND PEERDEV=? AND EXPIRESTIME > ? ORDER BY EXPIRESTIME "
        "DESC LIMIT 1",
        {key, peerDev, secs(now)});
}

NotificationContain NotificationSQLManager::readLast(const QString& peerDev) const
{
    return readOne("SELECT * FROM NOTIFICATION WHERE PEERDEV=? ORDER BY TIME DESC LIMIT 1", {peerDev});
}

NotificationContain NotificationSQLManager::readLast(const QString& peerDev, const QDateTime& expTime) const
{
    // The expiry must match to the second, as written by secs.
    return readOne("SELECT * FROM NOTIFICATION WHERE PEERDEV=? AND EXPIRESTIME=? ORDER BY TIME DESC LIMIT 1",
                   {peerDev, secs(expTime)});
}

QList<NotificationContain> NotificationSQLManager::read(const QString& peerDev, const QDateTime& before,
                                                        int limit) const
{
    // To page, pass the TIME of the previous page's last row as before. The strict < leaves that
    // row out, and because insertion keeps TIME unique per device, no row sharing that second is
    // skipped.
    return readList("SELECT * FROM NOTIFICATION WHERE TIME < ? AND PEERDEV = ? ORDER BY TIME DESC LIMIT ?",
                    {secs(before), peerDev, limit});
}

QList<NotificationContain> NotificationSQLManager::read(const QString& peerDev, const QDateTime& before,
                                                        const QDateTime& since) const
{
    // Oldest first, over the half-open range from since up to but not including before.
    return readList("SELECT * FROM NOTIFICATION WHERE TIME < ? AND TIME >= ? AND PEERDEV = ? ORDER BY TIME",
                    {secs(before), secs(since), peerDev});
}

int NotificationSQLManager::unShowCount(const QString& peerDev, const QDateTime& now) const
{
    SQL* sql = SQL::instance();
    // Uses the most recently updated PEERDEVTABLENAME row for the device. With none, since is 0
    // and every unexpired notification counts.
    QSqlQuery exposed = sql->select(
        "SELECT LASTEXPOSEDTIME FROM PEERDEVTABLENAME WHERE DEVID=? ORDER BY LASTUPDATETIME DESC LIMIT 1", {peerDev});
    const qint64 since = exposed.next() ? exposed.value(0).toLongLong() : 0;
    // Counts unexpired rows received at or after the last exposed time. For example, exposed at
    // 500 counts rows with TIME 500 and later.
    QSqlQuery count =
        sql->select("SELECT COUNT(*) FROM NOTIFICATION WHERE PEERDEV = ? AND EXPIRESTIME > ? AND TIME >= ?",
                    {peerDev, secs(now), since});
    return count.next() ? count.value(0).toInt() : 0;
}

QDateTime NotificationSQLManager::nextExpiry(const QString& peerDev, const QDateTime& now) const
{
    QSqlQuery query = SQL::instance()->select(
        "SELECT MIN(EXPIRESTIME) FROM NOTIFICATION WHERE PEERDEV = ? AND EXPIRESTIME > ?", {peerDev, secs(now)});
    // MIN over no matching rows still returns one row holding NULL, so the null check, not next(),
    // detects that no expiry is pending.
    const QVariant next = query.next() ? query.value(0) : QVariant();
    return next.isNull() ? QDateTime() : fromSecs(next);
}

NotificationContain NotificationSQLManager::toContain(const QSqlQuery& query)
{
    // Columns are read by name, so SELECT * need not return them in a fixed order.
    const RecptKeyInfo info(
        query.value("KEY").toString(), query.value("PROFILE").toString(), query.value("PEERDEV").toString(),
        fromSecs(query.value("SENTTIME")), fromSecs(query.value("EXPIRESTIME")), query.value("FILECOUNT").toInt(),
        query.value("FILESIZE").toLongLong(), query.value("COMMENT").toString(), query.value("THUMB").toByteArray());
    return NotificationContain(query.value("ID").toInt(), info, fromSecs(query.value("TIME")));
}

NotificationContain NotificationSQLManager::readOne(const QString& sql, const QVariantList& values) const
{
    QSqlQuery query = SQL::instance()->select(sql, values);
    return query.next() ? toContain(query) : NotificationContain();
}

QList<NotificationContain> NotificationSQLManager::readList(const QString& sql, const QVariantList& values) const
{
    QList<NotificationContain> list;
    QSqlQuery query = SQL::instance()->select(sql, values);
    while (query.next())
        list.append(toContain(query));
    return list;
}
