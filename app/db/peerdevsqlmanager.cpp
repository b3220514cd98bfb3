/*
 * Reads and writes the peer device table through the SQL singleton, one statement per call. The
 * first instance call seeds the table, guarded by a GlobalConfig flag, from the devices found in
 * the notifications and the transfer history. Each successful write goes through told, which
 * reports the device to DbChanges. Reads give empty, zero or invalid values when no row matches.
 * readList joins this table with the activity times of MAIN and NOTIFICATION to order the device
 * list.
 */
#include "db/peerdevsqlmanager.h"

#include <QSqlQuery>
#include <QVariant>

#include "core/globalconfig.h"
#include "db/dbchanges.h"
#include "db/sql.h"

PeerDevSQLManager* PeerDevSQLManager::instance_ = nullptr;

namespace {
qint64 nowSecs() { return QDateTime::currentSecsSinceEpoch(); }

// Passes the write result through unchanged and reports the device to DbChanges only when the
// write succeeded.
bool told(bool done, const QString& devID)
{
    if (done)
        DbChanges::instance()->peer(devID);
    return done;
}

// Collects the first column of every row; a query that failed or matched nothing yields an empty
// list.
QStringList column(QSqlQuery query)
{
    QStringList list;
    while (query.next())
        list << query.value(0).toString();
    return list;
}
}  // namespace

PeerDevSQLManager* PeerDevSQLManager::instance()
{
    if (!instance_) {
        instance_ = new PeerDevSQLManager();
        // Seeding runs before the first caller gets the manager, so its first reads already see
        // the history's devices.
        instance_->initTable();
    }
    return instance_;
}

void PeerDevSQLManager::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

void PeerDevSQLManager::initTable() const
{
    // The flag is set only after a seeding pass, so an unusable database leaves seeding for a
    // later creation.
    if (GlobalConfig::instance()->getFirstInitPeerDevTable() || !SQL::instance()->isUsable())
        return;
    SQL* sql = SQL::instance();
    const QStringList notified = column(
        sql->select("SELECT PEERDEV FROM NOTIFICATION WHERE PEERDEV IS NOT NULL AND PEERDEV != '' GROUP BY PEERDEV "
                    "ORDER BY TIME DESC"));
    // Shared sends and upload-mode receives have no peer device.
    const QStringList transferred = column(sql->select(
        "SELECT PEERDEV FROM MAIN WHERE PEERDEV IS NOT NULL AND PEERDEV != '' AND (TYPE != 1 AND TYPE != 4) "
        "GROUP BY PEERDEV ORDER BY TIME DESC"));
    // Devices that only sent notifications come first, then the history's devices, each group in
    // newest-first order; a device found in both lands in the second group.
    QStringList devices;
    for (const QString& id : notified)
        if (!transferred.contains(id))
            devices << id;
    devices << transferred;
    // Rows get only the id, so TYPE and CREATETIME take the table defaults of 0, which makes each
    // seeded device a DEV_LISTED one.
    for (const QString& id : devices)
        sql->insert("INSERT INTO PEERDEVTABLENAME (DEVID, HIDDEN) VALUES(?, 0)", {id});  // present ones fail
    GlobalConfig::instance()->setFirstInitPeerDevTable(true);
    // A single change with an empty id is reported instead of one per device; nothing is reported
    // when no device was found.
    if (!devices.isEmpty())
        DbChanges::instance()->peer(QString());
}

// Takes the first column of the first row, or an invalid QVariant when nothing matches, which the
// callers turn into 0 or an empty string.
QVariant PeerDevSQLManager::value(const QString& sql, const QString& devId) const
{
    QSqlQuery query = SQL::instance()->select(sql, {devId});
    return query.next() ? query.value(0) : QVariant();
}

bool PeerDevSQLManager::isDev(const QString& devId) const
{
    return value("SELECT COUNT(*) FROM PEERDEVTABLENAME WHERE DEVID=?", devId).toInt() > 0;
}

PeerDevContain PeerDevSQLManager::read(const QString& devId) const
{
    // A hidden device reads the same as an unknown id: an invalid record.
    QSqlQuery query = SQL::instance()->select("SELECT * FROM PEERDEVTABLENAME WHERE DEVID=? AND HIDDEN=0", {devId});
    if (!query.next())
        return PeerDevContain();
    return PeerDevContain(query.value("DEVID").toString(), query.value("DEVNAME").toString(),
                          query.value("PROFILE").toString(), query.value("OSTYPE").toString(),
                          query.value("HASPUSHID").toInt() != 0, query.value("THUMB").toByteArray());
}

// Returns the new rowid, or -1 when the insert fails, for example because the id is already
// present; only a success is reported.
int PeerDevSQLManager::insert(const PeerDevContain& contain, DevType type) const
{
    const int id = SQL::instance()->insert(
        "INSERT INTO PEERDEVTABLENAME (DEVID, DEVNAME, PROFILE, OSTYPE, HASPUSHID, HIDDEN, CREATETIME, TYPE, THUMB) "
        "VALUES(?, ?, ?, ?, ?, 0, ?, ?, ?)",
        {contain.getDevID(), contain.getDevName(), contain.getProfile(), contain.getOSType(),
         contain.getHasPushID() ? 1 : 0, nowSecs(), int(type), contain.getThumb()});
    told(id != -1, contain.getDevID());
    return id;
}

bool PeerDevSQLManager::update(const PeerDevContain& contain) const
{
    return told(SQL::instance()->update(
                    "UPDATE PEERDEVTABLENAME SET DEVNAME=?, PROFILE=?, OSTYPE=?, HASPUSHID=?, THUMB=? WHERE DEVID=?",
                    {contain.getDevName(), contain.getProfile(), contain.getOSType(), contain.getHasPushID() ? 1 : 0,
                     contain.getThumb(), contain.getDevID()}),
                contain.getDevID());
}

void PeerDevSQLManager::insertOrUpdate(const QString& devId, DevType type, bool onlyIfHidden) const
{
    // A known device keeps its type when onlyIfHidden is set and it is visible, so a visible
    // DEV_LISTED device passed DEV_NEARBY only gets the unhide below. A new device is inserted
    // with its id alone.
    if (isDev(devId)) {
        if (!onlyIfHidden || getHide(devId))
            updateType(devId, type);
    } else {
        insert(PeerDevContain(devId), type);
    }
    // Runs in every case, so the device always ends up visible; each write reports itself, so one
    // call can report the device twice.
    updateHide(devId, false);
}

bool PeerDevSQLManager::del(const QString& devId) const
{
    return told(SQL::instance()->del("DELETE FROM PEERDEVTABLENAME WHERE DEVID=?", {devId}), devId);
}

bool PeerDevSQLManager::updateHide(const QString& devId, bool hide) const
{
    return told(SQL::instance()->update("UPDATE PEERDEVTABLENAME SET HIDDEN=? WHERE DEVID=?", {hide ? 1 : 0, devId}),
                devId);
}

bool PeerDevSQLManager::getHide(const QString& devId) const
{
    return value("SELECT HIDDEN FROM PEERDEVTABLENAME WHERE DEVID=?", devId).toInt() != 0;
}

PeerDevSQLManager::DevType PeerDevSQLManager::getType(const QString& devId) const
{
    // An unknown device reads as type 0, DEV_LISTED, and one that is not hidden reads the same way
    // in getHide.
    return DevType(value("SELECT TYPE FROM PEERDEVTABLENAME WHERE DEVID=?", devId).toInt());
}

bool PeerDevSQLManager::updateType(const QString& devId, DevType type) const
{
    return told(SQL::instance()->update("UPDATE PEERDEVTABLENAME SET TYPE=? WHERE DEVID=?", {int(type), devId}), devId);
}

QDateTime PeerDevSQLManager::getCreateTime(const QString& devId) const
{
    // An unknown device or an unset time gives the start of the epoch.
    return QDateTime::fromSecsSinceEpoch(
        value("SELECT CREATETIME FROM PEERDEVTABLENAME WHERE DEVID=?", devId).toLongLong());
}

bool PeerDevSQLManager::updateCrateTime(const QString& devId, const QDateTime& time) const
{
    return told(SQL::instance()->update("UPDATE PEERDEVTABLENAME SET CREATETIME=? WHERE DEVID=?",
                                        {time.toSecsSinceEpoch(), devId}),
                devId);
}

QString PeerDevSQLManager::getShareLinkKey(const QString& devId) const
{
    return value("SELECT SHRELINKKEY FROM PEERDEVTABLENAME WHERE DEVID=?", devId).toString();
}

bool PeerDevSQLManager::updateShareLinkKey(const QString& devId, const QString& key) const
{
    return told(SQL::instance()->update("UPDATE PEERDEVTABLENAME SET SHRELINKKEY=? WHERE DEVID=?", {key, devId}),
                devId);
}

QString PeerDevSQLManager::getLastComment(const QString& devId) const
{
    return value("SELECT LASTCOMMENT FROM PEERDEVTABLENAME WHERE DEVID=? AND HIDDEN=0", devId).toString();
}

bool PeerDevSQLManager::updateLastComment(const QString& devId, const QString& comment) const
{
    return told(SQL::instance()->update("UPDATE PEERDEVTABLENAME SET LASTCOMMENT=? WHERE DEVID=?", {comment, devId}),
                devId);
}

QDateTime PeerDevSQLManager::getExposedTime(const QString& devId) const
{
    return QDateTime::fromSecsSinceEpoch(
        value("SELECT LASTEXPOSEDTIME FROM PEERDEVTABLENAME WHERE DEVID=?", devId).toLongLong());
}

bool PeerDevSQLManager::updateExposedTime(const QString& devId, const QDateTime& time) const
{
    return told(SQL::instance()->update("UPDATE PEERDEVTABLENAME SET LASTEXPOSEDTIME=? WHERE DEVID=?",
                                        {time.toSecsSinceEpoch(), devId}),
                devId);
}

void PeerDevSQLManager::updateHideIfcreateTimeExpiredOnShareLink(const QString& devId) const
{
    // Uses a strict comparison: a share-link device created at T is still shown at T+259200 and
    // hidden from T+259201. Devices of other types are left alone.
    if (getType(devId) == DEV_SHARELINK && nowSecs() - getCreateTime(devId).toSecsSinceEpoch() > kShareLinkLifeSecs)
        updateHide(devId, true);
}

QStringList PeerDevSQLManager::readAll() const { return readList(-1); }

QStringList PeerDevSQLManager::readTop(int n) const { return readList(n); }

// Devices with no history or notification still appear through the table's own rows with time 0,
// so they sort last.
QStringList PeerDevSQLManager::readList(int limit) const
{
    // A share-link device stays listed for three days after it became one (that branch does not
    // ask HIDDEN: removing a device also makes it a nearby one, which ends its listing).
    // The newest time of each device orders the list (what the grouped UNION yields anyway, here
    // asked for by name rather than left to the order in which rows are grouped).
    QString sql =
        "SELECT DEVID, MAX(TIME) AS TIME FROM (SELECT PEERDEV as DEVID, TIME as TIME FROM MAIN UNION SELECT PEERDEV "
        "as DEVID, TIME as TIME FROM NOTIFICATION UNION SELECT DEVID as DEVID, 0 as TIME FROM "
        "PEERDEVTABLENAME) WHERE DEVID IS NOT NULL AND DEVID != '' AND DEVID IN (SELECT DEVID FROM "
        "PEERDEVTABLENAME WHERE HIDDEN=0 AND (TYPE != ? AND TYPE != ?) OR (TYPE = ? AND CREATETIME > ?))"
        "GROUP BY DEVID ORDER BY TIME DESC";
    // Binds the two excluded types, then the share-link type with its cut-off. At now=1,000,000 a
    // share-link device counts while its CREATETIME is above 740,800.
    QVariantList values{int(DEV_NEARBY), int(DEV_SHARELINK), int(DEV_SHARELINK), nowSecs() - kShareLinkLifeSecs};
    // A negative limit adds no LIMIT clause, so readAll gets every device; readTop(0) gets an
    // empty list.
    if (limit >= 0) {
        sql += " LIMIT ?";
        values << limit;
    }
    return column(SQL::instance()->select(sql, values));
}
