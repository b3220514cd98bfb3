#include "db/sql.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>

#include "core/cachepath.h"
#include "core/log.h"
#include "db/dbchanges.h"

SQL* SQL::instance_ = nullptr;

namespace {
// SQLite's primary result codes for a file that is not (or no longer) a readable database.
const QString kNotADatabase = "26";
const QString kCorrupt = "11";

struct TableDef {
    const char* name;
    const char* create;
};

// Creation order matters: FILE, DAYLINK and RECVSHAREDEV refer to MAIN.
const TableDef kTables[] = {
    {"MAIN",
     "CREATE TABLE %1 (ID         INTEGER PRIMARY KEY,TYPE       INTEGER NOT NULL,TIME       INTEGER "
     "NOT NULL,RESULT     INTEGER NOT NULL,RECEIVED   INTEGER,EXPENDED   INTEGER,FILECOUNT  INTEGER,"
     "TRANSCOUNT INTEGER,FILESIZE   INTEGER,TRANSSIZE  INTEGER,PEERDEV    TEXT,RECVPATH   TEXT,THUMB      "
     "BLOB,COMMENT    TEXT,HIDE       INTEGER)"},
    {"FILE",
     "CREATE TABLE %1 (ID         INTEGER PRIMARY KEY,NAME       TEXT    NOT NULL,PATH       TEXT    NOT "
     "NULL,FILESIZE   INTEGER NOT NULL,TRANSSIZE  INTEGER NOT NULL,RESULT     INTEGER NOT NULL,MAINID     "
     "INTEGER NOT NULL,FOREIGN KEY(MAINID) REFERENCES MAIN(ID))"},
    {"DAYLINK",
     "CREATE TABLE %1 (ID         INTEGER PRIMARY KEY,KEY        TEXT    NOT NULL,URL        TEXT    "
     "NOT NULL,EXPTIME    INTEGER NOT NULL,REFRESHED  INTEGER NOT NULL,MAINID     INTEGER NOT NULL,"
     "FOREIGN KEY(MAINID) REFERENCES MAIN(ID))"},
    {"PEERDEVTABLENAME",
     "CREATE TABLE %1 (DEVID              TEXT PRIMARY KEY,DEVNAME            TEXT,PROFILE            TEXT,OSTYPE     "
     "        TEXT,HASPUSHID          INTEGER,LASTEXPOSEDTIME    INTEGER NOT NULL DEFAULT 0,LASTUPDATETIME     "
     "INTEGER,LASTCOMMENT        TEXT,HIDDEN             INTEGER NOT NULL DEFAULT 0,TYPE               INTEGER NOT "
     "NULL DEFAULT 0,CREATETIME         INTEGER NOT NULL DEFAULT 0,SHRELINKKEY        TEXT,THUMB              "
     "BLOB)"},
    {"NOTIFICATION",
     "CREATE TABLE %1 (ID             INTEGER PRIMARY KEY,KEY            TEXT    NOT NULL,PROFILE "
     "       TEXT    NOT NULL,PEERDEV        TEXT    NOT NULL,SENTTIME       INTEGER NOT NULL,"
     "EXPIRESTIME    INTEGER NOT NULL,FILECOUNT      INTEGER NOT NULL,FILESIZE       INTEGER NOT "
     "NULL,TIME           INTEGER NOT NULL,COMMENT        TEXT,THUMB          BLOB)"},
    {"RECVSHAREDEV",
     "CREATE TABLE %1 (ID             INTEGER PRIMARY KEY,DEVID          TEXT    NOT NULL,HIDE     "
     "      INTEGER,MAINID         INTEGER NOT NULL,FOREIGN KEY(MAINID) REFERENCES MAIN(ID))"},
};

struct AddedColumn {
    const char* table;
    const char* column;
    const char* type;
    const char* defaultValue;  // empty: no default
};

// Columns that older versions of the database lack.
const AddedColumn kAddedColumns[] = {
    {"MAIN", "EXPENDED", "INTEGER", "0"},
    {"MAIN", "RECEIVED", "INTEGER", "0"},
    {"MAIN", "THUMB", "BLOB", ""},
    {"MAIN", "FILECOUNT", "INTEGER", "-1"},
    {"MAIN", "TRANSCOUNT", "INTEGER", "-1"},
    {"MAIN", "FILESIZE", "INTEGER", "-1"},
    {"MAIN", "TRANSSIZE", "INTEGER", "-1"},
    {"PEERDEVTABLENAME", "LASTEXPOSEDTIME", "INTEGER", "0"},
    {"PEERDEVTABLENAME", "LASTCOMMENT", "TEXT", ""},
    {"PEERDEVTABLENAME", "HIDDEN", "INTEGER", "0"},
    {"NOTIFICATION", "TIME", "INTEGER", "0"},
    {"DAYLINK", "REFRESHED", "INTEGER", "0"},
    {"PEERDEVTABLENAME", "TYPE", "INTEGER", "0"},
    {"PEERDEVTABLENAME", "CREATETIME", "INTEGER", "0"},
    {"PEERDEVTABLENAME", "SHRELINKKEY", "TEXT", ""},
    {"MAIN", "ERRORCODE", "INTEGER", "0"},
    {"MAIN", "HIDE", "INTEGER", "0"},
    {"MAIN", "ROUTE", "INTEGER", "0"},
};

// What the rooms, the share view, key look-ups and the file lists search by; without them every
// page of a room would scan the whole history.
const char* const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS IDX_MAIN_PEERDEV_TIME ON MAIN (PEERDEV, TIME)",
    "CREATE INDEX IF NOT EXISTS IDX_MAIN_TYPE_TIME ON MAIN (TYPE, TIME)",
    "CREATE INDEX IF NOT EXISTS IDX_FILE_MAINID ON FILE (MAINID)",
    "CREATE INDEX IF NOT EXISTS IDX_DAYLINK_MAINID ON DAYLINK (MAINID)",
    "CREATE INDEX IF NOT EXISTS IDX_DAYLINK_KEY_EXPTIME ON DAYLINK (KEY, EXPTIME)",
    "CREATE INDEX IF NOT EXISTS IDX_RECVSHAREDEV_DEVID_HIDE ON RECVSHAREDEV (DEVID, HIDE, MAINID)",
    "CREATE INDEX IF NOT EXISTS IDX_NOTIFICATION_PEERDEV_TIME ON NOTIFICATION (PEERDEV, TIME)",
};
}  // namespace

SQL* SQL::instance()
{
    if (!instance_)
        instance_ = new SQL();
    return instance_;
}

void SQL::cleanUp()
{
    if (!instance_)
        return;
    instance_->closeConnection();
    delete instance_;
    instance_ = nullptr;
}

void SQL::closeConnection()
{
    qDeleteAll(prepared_);
    prepared_.clear();
    if (!isValid())
        return;
    close();
    // The handle must be gone before the connection can be removed.
    static_cast<QSqlDatabase&>(*this) = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

bool SQL::init() { return init(CachePath::instance()->path() + "/history/history.DB"); }

bool SQL::init(const QString& filePath)
{
    closeConnection();
    setAsidePath_.clear();
    if (!openTable(filePath))
        return false;
    if (!checkReadable()) {
        // Keep the damaged file for whoever wants to rescue it, and start with an empty history.
        closeConnection();
        setAside(filePath);
        if (!openTable(filePath) || !checkReadable()) {
            closeConnection();
            return false;
        }
    }
    // WAL lets a slow reader (another connection, a diagnostic tool) and a write of a finished
    // transfer proceed side by side; NORMAL sync is safe with WAL and spares a flush per write.
    QSqlQuery pragma(*this);
    if (!pragma.exec("PRAGMA journal_mode=WAL;"))
        logFailure(pragma, "PRAGMA journal_mode=WAL;");
    pragma.exec("PRAGMA synchronous=NORMAL;");
    // A room's entries lie scattered over the file (each device's rows between everyone else's);
    // mapping the file and a larger page cache keep a page of a long history from costing one
    // read call per row.
    pragma.exec("PRAGMA mmap_size=268435456;");
    pragma.exec("PRAGMA cache_size=-8192;");
    createTable();
    alterTable();
    dropTable();
    createIndexes();
    // Whatever was shown before the database was open (or while another file was) is read again.
    DbChanges::instance()->all();
    return true;
}

bool SQL::openTable(const QString& filePath)
{
    const QFileInfo info(filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        Log::getLog(Log::Both) << "SQL: cannot make the folder " << info.absolutePath() << "\n";
        return false;
    }
    static_cast<QSqlDatabase&>(*this) = QSqlDatabase::addDatabase("QSQLITE");
    setDatabaseName(filePath);
    setConnectOptions(QString("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!open()) {
        Log::getLog(Log::Both) << "SQL: cannot open " << filePath << ": " << lastError().text() << "\n";
        closeConnection();
        return false;
    }
    return true;
}

bool SQL::checkReadable()
{
    // SQLite opens lazily; the first read of the schema tells whether the file is a database.
    QSqlQuery probe(*this);
    if (probe.exec("SELECT COUNT(*) FROM sqlite_master") && probe.next())
        return true;
    const QString code = probe.lastError().nativeErrorCode();
    logFailure(probe, "SELECT COUNT(*) FROM sqlite_master");
    // A lock held elsewhere or a read-only file is not damage: the file stays as it is.
    return code != kNotADatabase && code != kCorrupt;
}

void SQL::setAside(const QString& filePath)
{
    const QString stamp = QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss");
    QString target = filePath + ".damaged-" + stamp;
    for (int n = 1; QFile::exists(target); ++n)
        target = filePath + ".damaged-" + stamp + "-" + QString::number(n);
    if (!QFile::rename(filePath, target)) {
        Log::getLog(Log::Both) << "SQL: damaged database " << filePath << " could not be moved aside\n";
        return;
    }
    // The journal files belong to the damaged file; a fresh database must not replay them.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        if (QFile::exists(filePath + suffix))
            QFile::rename(filePath + suffix, target + suffix);
    setAsidePath_ = target;
    Log::getLog(Log::Both) << "SQL: damaged database kept as " << target << "; starting a new one\n";
}

void SQL::createTable()
{
    update("PRAGMA foreign_keys = ON;");
    const QStringList existing = tables();
    for (const TableDef& table : kTables) {
        if (existing.contains(table.name))
            continue;
        if (!update(QString(table.create).arg(table.name)))
            return;  // the later tables would fail the same way
    }
}

void SQL::alterTable()
{
    if (!isUsable())
        return;
    for (const AddedColumn& added : kAddedColumns) {
        const QSqlRecord columns = record(added.table);
        if (columns.isEmpty() || columns.contains(added.column))
            continue;
        QString sql = QString("ALTER TABLE %1 ADD COLUMN %2 %3").arg(added.table, added.column, added.type);
        if (*added.defaultValue)
            sql += QString(" DEFAULT %1").arg(added.defaultValue);
        update(sql);
    }
}

void SQL::dropTable()
{
    if (tables().contains("REMOVEDTDEVTOSEND"))
        update("DROP TABLE REMOVEDTDEVTOSEND");
}

void SQL::createIndexes()
{
    for (const char* sql : kIndexes)
        update(sql);
}

void SQL::bindAll(QSqlQuery& query, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values.at(i);
        if (value.type() == QVariant::String && value.isNull())
            query.bindValue(i, QString(""));
        else if (value.type() == QVariant::ByteArray && value.isNull())
            query.bindValue(i, QByteArray(""));
        else
            query.bindValue(i, value);
    }
}

QSqlQuery* SQL::run(const QString& sql, const QVariantList& values)
{
    if (!isUsable())
        return nullptr;
    QSqlQuery* query = prepared_.value(sql);
    if (!query) {
        query = new QSqlQuery(*this);
        query->setForwardOnly(true);
        if (!query->prepare(sql)) {
            logFailure(*query, sql);
            delete query;
            return nullptr;
        }
        prepared_.insert(sql, query);
    }
    bindAll(*query, values);
    if (!query->exec()) {
        logFailure(*query, sql);
        query->finish();
        return nullptr;
    }
    return query;
}

void SQL::logFailure(const QSqlQuery& query, const QString& sql)
{
    Log::getLog(Log::Both) << "SQL: " << query.lastError().text() << " (" << sql.left(120) << ")\n";
}

QSqlQuery SQL::select(const QString& sql, const QVariantList& values)
{
    if (!isUsable())
        return QSqlQuery();
    QSqlQuery query(*this);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        logFailure(query, sql);
        return query;
    }
    bindAll(query, values);
    if (!query.exec())
        logFailure(query, sql);
    return query;
}

bool SQL::update(const QString& sql, const QVariantList& values)
{
    if (!isUsable())
        return false;
    QSqlQuery query(*this);
    bool ok = query.prepare(sql);
    if (ok) {
        bindAll(query, values);
        ok = query.exec();
    }
    if (!ok)
        logFailure(query, sql);
    return ok;
}

int SQL::update(const QString& sql, const QString& placeholder, const QByteArray& bytes)
{
    if (!isUsable())
        return -1;
    QSqlQuery query(*this);
    bool ok = query.prepare(sql);
    if (ok) {
        query.bindValue(placeholder, bytes.isNull() ? QByteArray("") : bytes);
        ok = query.exec();
    }
    if (!ok)
        logFailure(query, sql);
    return ok ? 1 : 0;
}

int SQL::insert(const QString& sql, const QVariantList& values)
{
    if (!isUsable())
        return -1;
    QSqlQuery query(*this);
    bool ok = query.prepare(sql);
    if (ok) {
        bindAll(query, values);
        ok = query.exec();
    }
    if (!ok) {
        logFailure(query, sql);
        return -1;
    }
    return query.lastInsertId().toInt();
}

int SQL::insert(const QString& sql, const QString& placeholder, const QByteArray& bytes)
{
    if (!isUsable())
        return -1;
    QSqlQuery query(*this);
    bool ok = query.prepare(sql);
    if (ok) {
        query.bindValue(placeholder, bytes.isNull() ? QByteArray("") : bytes);
        ok = query.exec();
    }
    if (!ok) {
        logFailure(query, sql);
        return -1;
    }
    return query.lastInsertId().toInt();
}
