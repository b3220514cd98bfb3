#include "service/Store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "service/PostgresStore.h"
#include "service/RequestLog.h"
#include "service/SqlDialect.h"

namespace Service {

namespace {

// WAL journaling creates the -wal and -shm files that ownerOnly also restricts.
const char* kPragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";

// Version 1: the tables as the first releases made them, which recorded no version. IF NOT EXISTS
// makes this step fit both a new file and such an old one.
const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS users(user_id TEXT PRIMARY KEY, salt TEXT, hash TEXT, user_name TEXT, created INTEGER);
CREATE TABLE IF NOT EXISTS devices(device_id TEXT PRIMARY KEY, salt TEXT, hash TEXT, user_id TEXT,
  profile_name TEXT, push_id TEXT, device_name TEXT, os_type TEXT, info TEXT, picture INTEGER DEFAULT 0,
  picture_token TEXT, created INTEGER, updated INTEGER);
CREATE TABLE IF NOT EXISTS tokens(token TEXT PRIMARY KEY, device_id TEXT, user_id TEXT, expires INTEGER);
CREATE TABLE IF NOT EXISTS keys(key TEXT PRIMARY KEY, owner TEXT, mode TEXT, files TEXT, created INTEGER,
  expires INTEGER, link_token TEXT, relay_token TEXT, finished INTEGER DEFAULT 0, downloads INTEGER DEFAULT 0,
  link_sharing INTEGER DEFAULT 0, region TEXT, thumb_token TEXT, has_thumb INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS push_events(id INTEGER PRIMARY KEY AUTOINCREMENT, device_id TEXT, key TEXT,
  action TEXT, peer_device_id TEXT, created INTEGER);
CREATE TABLE IF NOT EXISTS pushes(key TEXT, target TEXT, sender TEXT, comment TEXT, thumbnail TEXT,
  sent_time INTEGER, reply TEXT, PRIMARY KEY(key, target));
CREATE TABLE IF NOT EXISTS nearby(device_id TEXT PRIMARY KEY, expires INTEGER, source TEXT, bssid TEXT,
  device_ip TEXT, latitude REAL, longitude REAL);
CREATE TABLE IF NOT EXISTS partner_auth(authz_key TEXT PRIMARY KEY, device_id TEXT, created INTEGER);
CREATE TABLE IF NOT EXISTS partner_users(uid TEXT PRIMARY KEY, authz_key TEXT, refresh_token TEXT, ext_did TEXT);
CREATE TABLE IF NOT EXISTS relay_writers(relay_token TEXT PRIMARY KEY, write_token TEXT);
CREATE TABLE IF NOT EXISTS partner_tokens(token TEXT PRIMARY KEY, uid TEXT, expires INTEGER);
)SQL";

// Each entry takes the schema from the version before it to its own (index + 1). A change of the
// schema is a new entry at the end, never an edit of one that has shipped.
const char* const kMigrations[] = {
    kSchema,
    // 2: per-receiver read secrets of relayed files (IF NOT EXISTS: builds from before the version
    // was recorded may have made the table already); the sweep and the push queue look keys up by
    // expiry and events by device.
    "CREATE TABLE IF NOT EXISTS relay_readers(relay_token TEXT, device_id TEXT, read_token TEXT, fetched INTEGER,"
    "  PRIMARY KEY(relay_token, device_id));"
    "CREATE INDEX IF NOT EXISTS keys_expires ON keys(expires);"
    "CREATE INDEX IF NOT EXISTS push_events_device ON push_events(device_id);",
    // 3: what instances sharing one database must agree on: the service's own key, and the misses of
    // key lookups counted against the lookup limits (also kept over a restart this way).
    "CREATE TABLE IF NOT EXISTS settings(name TEXT PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS lookup_misses(name TEXT, at INTEGER);"
    "CREATE INDEX IF NOT EXISTS lookup_misses_name ON lookup_misses(name, at);",
    // 4: the file server's pairing of a key's sessions, which instances sharing a database all see.
    "CREATE TABLE IF NOT EXISTS transfer_sessions(key TEXT PRIMARY KEY, state TEXT, updated INTEGER);",
};

// sqlite3_exec runs several ";"-separated statements and stops at the first failure; its message
// must be released with sqlite3_free.
bool execAll(sqlite3* db, const std::string& sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error = message ? message : "statement failed";
    sqlite3_free(message);
    return false;
}

int userVersion(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    // -1 marks a failed read, which migrate refuses; a new file reads 0.
    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return version;
}

// Creates the file owner-only, or takes an older file's other bits away; the database holds
// credentials. SQLite gives its -wal and -shm files the database's mode.
bool ownerOnly(const std::string& path, std::string& error)
{
    // O_NOFOLLOW makes the open fail when path is a symbolic link; 0600 applies only when the file
    // is created.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Any group or other bits are removed and the owner's kept: 0644 becomes 0600. The chmod of
    // -wal and -shm ignores failure, since those files may not exist yet.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    ::close(fd);
    for (const char* suffix : {"-wal", "-shm"})
        ::chmod((path + suffix).c_str(), 0600);
    return true;
}

}  // namespace

// The number of entries in kMigrations; with four entries, the latest version is 4.
int Store::schemaVersion() { return static_cast<int>(sizeof kMigrations / sizeof kMigrations[0]); }

Store::Store() = default;

Store::~Store()
{
    // close only stops the PostgreSQL pool; the SQLite handle is released here.
    close();
    if (db_)
        sqlite3_close(db_);
}

void Store::close()
{
    if (pg_)
        pg_->stop();
}

void Store::clearTrouble() { StoreTrouble::clear(); }
bool Store::unavailable() { return StoreTrouble::unavailable(); }
bool Store::conflict() { return StoreTrouble::conflict(); }
void Store::markUnavailable() { StoreTrouble::markUnavailable(); }
void Store::markConflict() { StoreTrouble::markConflict(); }

bool Store::open(const std::string& database, std::string& error, int connections)
{
    // compare on a prefix length; a string shorter than the prefix simply does not match.
    if (database.compare(0, 13, "postgresql://") == 0 || database.compare(0, 11, "postgres://") == 0) {
        pg_ = std::make_unique<PostgresStore>(database, connections);
        return pg_->connect(error) && migratePostgres(error);
    }
    // "sqlite:" alone leaves an empty path, which is refused below.
    const std::string path = database.compare(0, 7, "sqlite:") == 0 ? database.substr(7) : database;
    if (path.empty()) {
        error = "no database file named in " + database;
        return false;
    }
    if (!ownerOnly(path, error))
        return false;
    // FULLMUTEX serialises use of the connection inside SQLite as well, besides mutex_.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 may allocate db_ even when it fails; the destructor closes it.
        error = db_ ? sqlite3_errmsg(db_) : "cannot open database";
        return false;
    }
    // Another connection holding a lock (such as a backup) makes statements wait up to five
    // seconds instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 5000);
    return execAll(db_, kPragmas, error) && migrate(path, error);
}

bool Store::migrate(const std::string& path, std::string& error)
{
    const int found = userVersion(db_);
    const int latest = schemaVersion();
    if (found < 0) {
        error = path + ": cannot read the schema version: " + sqlite3_errmsg(db_);
        return false;
    }
    if (found > latest) {
        error = path + " has schema version " + std::to_string(found) + " but this trovanti-service knows up to " +
                std::to_string(latest) + "; run the newer program that wrote it, or restore a backup";
        return false;
    }
    // Tables without a recorded version are those of version 1, made before versions were kept.
    int before = found;
    // before only decides the log line. A file with tables but version 0 still runs every step
    // from the first, which IF NOT EXISTS allows; an empty new file keeps before at 0 and logs
    // nothing.
    if (found == 0) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master WHERE type='table'", -1, &stmt, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) > 0)
            before = 1;
        sqlite3_finalize(stmt);
    }
    for (int version = found + 1; version <= latest; ++version) {
        // Each step and its version number commit together, so an interrupted start resumes.
        const std::string step = std::string("BEGIN IMMEDIATE;") + kMigrations[version - 1] +
                                 ";PRAGMA user_version=" + std::to_string(version) + ";COMMIT;";
        if (!execAll(db_, step, error)) {
            // Undoes a step that failed partway, so the recorded version still matches the tables.
            execAll(db_, "ROLLBACK", error);
            error = path + ": schema update to version " + std::to_string(version) + " failed: " + error;
            return false;
        }
    }
    // Logs only when an existing database was upgraded, not when a new one was created.
    if (before > 0 && before < latest)
        RequestLog::line("database schema updated from version " + std::to_string(before) + " to " +
                         std::to_string(latest));
    return true;
}

bool Store::migratePostgres(std::string& error)
{
    const int latest = schemaVersion();
    bool ok = pg_->transaction([&] {
        // Instances started together: one brings the schema up to date, the others wait for it.
        std::vector<Row> version;
        // The transaction-scoped advisory lock is held until this transaction ends, so concurrent
        // instances run this block one after another.
        if (!pg_->script("SELECT pg_advisory_xact_lock(7418201)", error) ||
            !pg_->script("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER)", error) ||
            !pg_->run("SELECT max(version) FROM schema_version", {}, &version, nullptr)) {
            if (error.empty())
                error = "cannot read the schema version";
            return false;
        }
        // No rows counts as version 0, so every step runs.
        const int found = version.empty() ? 0 : static_cast<int>(version[0][0].asInt());
        if (found > latest) {
            error = "the database has schema version " + std::to_string(found) +
                    " but this trovanti-service knows up to " + std::to_string(latest) +
                    "; run the newer program that wrote it, or restore a backup";
            return false;
        }
        for (int v = found + 1; v <= latest; ++v)
            if (!pg_->script(SqlDialect::schemaToPostgres(kMigrations[v - 1]), error)) {
                error = "schema update to version " + std::to_string(v) + " failed: " + error;
                return false;
            }
        if (found < latest) {
            // The table keeps a single row, holding the latest version.
            pg_->run("DELETE FROM schema_version", {}, nullptr, nullptr);
            pg_->run("INSERT INTO schema_version(version) VALUES(?)", {latest}, nullptr, nullptr);
            if (found > 0)
                RequestLog::line("database schema updated from version " + std::to_string(found) + " to " +
                                 std::to_string(latest));
        }
        return true;
    });
    if (!ok && error.empty())
        error = "cannot update the schema";
    // The catalog is loaded only once the schema is current.
    if (ok)
        pg_->loadCatalog();
    return ok;
}

bool Store::reachable()
{
    // Any failure makes query return no rows, so reachable means exactly one row came back.
    const auto rows = query("SELECT 1");
    return rows.size() == 1;
}

bool Store::transaction(const std::function<bool()>& body)
{
    if (pg_)
        return pg_->transaction(body);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Nested inside a transaction this thread already holds (no other thread can, with the lock
    // taken): part of it.
    if (sqlite3_get_autocommit(db_) == 0)
        return body();
    // IMMEDIATE takes the write lock at once rather than at the body's first write.
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    const bool ok = body();
    // A failed COMMIT is rolled back and reported as false, even though body succeeded.
    if (!exec(ok ? "COMMIT" : "ROLLBACK")) {
        exec("ROLLBACK");
        return false;
    }
    return ok;
}

bool Store::lock(const std::string& name)
{
    // On SQLite, transaction() already holds the whole database, so there is nothing more to take.
    if (!pg_)
        return true;
    // hashtext turns the name into the advisory lock's key; the lock ends with the enclosing
    // transaction.
    return pg_->run("SELECT pg_advisory_xact_lock(hashtext(?))", {name}, nullptr, nullptr);
}

void Store::notify(const std::string& channel, const std::string& payload)
{
    if (pg_)
        pg_->notify(channel, payload);
}

void Store::listen(const std::string& channel, Listener listener)
{
    if (pg_)
        pg_->listen(channel, std::move(listener));
}

// Static and independent of open: it uses its own connections to both files.
bool Store::backup(const std::string& from, const std::string& to, std::string& error)
{
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error = "cannot open " + from + ": " + (source ? sqlite3_errmsg(source) : "out of memory");
    } else if (::unlink(to.c_str()) != 0 && errno != ENOENT) {
        error = "cannot replace " + to + ": " + std::strerror(errno);
    } else if (!ownerOnly(to, error)) {
    } else if (sqlite3_open_v2(to.c_str(), &target, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = "cannot open " + to + ": " + (target ? sqlite3_errmsg(target) : "out of memory");
    } else if (sqlite3_backup* copy = sqlite3_backup_init(target, "main", source, "main")) {
        sqlite3_busy_timeout(source, 5000);
        int rc = 0;
        // Copies 256 pages per step; BUSY and LOCKED are retried after 20 ms, and any other code
        // ends the loop.
        while ((rc = sqlite3_backup_step(copy, 256)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(20);
        sqlite3_backup_finish(copy);
        ok = rc == SQLITE_DONE;
        if (!ok)
            error = std::string("backup failed: ") + sqlite3_errmsg(target);
    } else {
        error = std::string("backup failed: ") + sqlite3_errmsg(target);
    }
    sqlite3_close(source);
    sqlite3_close(target);
    return ok;
}

bool Store::run(const std::string& sql, const std::vector<Cell>& params, std::vector<Row>* rows, int64_t* changes)
{
    if (pg_)
        return pg_->run(sql, params, rows, changes);
    // Recursive, so calls made by a transaction body on the same thread re-enter it.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        RequestLog::line(std::string("sql prepare failed: ") + sqlite3_errmsg(db_) + " in " + sql);
        return false;
    }
    for (size_t i = 0; i < params.size(); ++i) {
        const Cell& p = params[i];
        const int index = static_cast<int>(i) + 1;
        // SQLite's parameter indexes start at 1, hence i + 1.
        if (p.isNull)
            sqlite3_bind_null(stmt, index);
        else if (p.isInt)
            sqlite3_bind_int64(stmt, index, p.integer);
        else
            sqlite3_bind_text(stmt, index, p.text.data(), static_cast<int>(p.text.size()), SQLITE_TRANSIENT);
    }
    int rc = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // Without rows the statement is still stepped to the end, so writes take effect.
        if (!rows)
            continue;
        Row row;
        const int n = sqlite3_column_count(stmt);
        for (int c = 0; c < n; ++c) {
            Cell cell;
            const int type = sqlite3_column_type(stmt, c);
            if (type == SQLITE_INTEGER) {
                cell = Cell(static_cast<int64_t>(sqlite3_column_int64(stmt, c)));
            } else if (type != SQLITE_NULL) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                cell = Cell(std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
            }
            row.push_back(std::move(cell));
        }
        rows->push_back(std::move(row));
    }
    const bool ok = rc == SQLITE_DONE;
    // The low byte of an extended code is its primary code, so SQLITE_CONSTRAINT_UNIQUE counts as
    // a conflict.
    if ((rc & 0xff) == SQLITE_CONSTRAINT)
        markConflict();
    if (!ok)
        RequestLog::line(std::string("sql failed: ") + sqlite3_errmsg(db_) + " in " + sql);
    if (changes)
        *changes = sqlite3_changes(db_);
    sqlite3_finalize(stmt);
    return ok;
}

bool Store::exec(const std::string& sql, const std::vector<Cell>& params) { return run(sql, params, nullptr, nullptr); }

std::vector<Row> Store::query(const std::string& sql, const std::vector<Cell>& params)
{
    std::vector<Row> rows;
    // A failed statement and one without rows both give an empty result here.
    run(sql, params, &rows, nullptr);
    return rows;
}

int64_t Store::execChanges(const std::string& sql, const std::vector<Cell>& params)
{
    int64_t changes = 0;
    // -1 tells a failure apart from a statement that changed no rows.
    if (!run(sql, params, nullptr, &changes))
        return -1;
    return changes;
}

}  // namespace Service
