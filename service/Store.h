#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "service/StoreCell.h"

struct sqlite3;

namespace Service {

class PostgresStore;

// The service's state: in one SQLite file (the default), or in a PostgreSQL database that several
// instances share. Statements are written in SQLite's dialect; what PostgreSQL needs differently is
// translated here. On SQLite every call is serialised (statements are small, so one lock is simpler
// than a connection per thread); on PostgreSQL a pool of connections runs them side by side.
class Store {
public:
    Store();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens "sqlite:PATH" (or a plain PATH; created owner-only) or "postgresql://..." and brings
    // the schema up to schemaVersion(); refuses a database whose schema is newer than this program
    // knows. `connections` bounds the PostgreSQL pool.
    bool open(const std::string& database, std::string& error, int connections = 16);
    // PostgreSQL: other instances may share the state, so what one instance changes others must
    // hear of through notify().
    bool shared() const { return pg_ != nullptr; }
    // The schema version this program writes, recorded in PRAGMA user_version.
    static int schemaVersion();
    // The database answers a query.
    bool reachable();
    // Copies the database at `from` to `to` (owner-only) through SQLite's online backup, which
    // is consistent even while a service writes to it.
    static bool backup(const std::string& from, const std::string& to, std::string& error);
    // Runs one statement; returns false on an SQL error (logged).
    bool exec(const std::string& sql, const std::vector<Cell>& params = {});
    std::vector<Row> query(const std::string& sql, const std::vector<Cell>& params = {});
    // Rows changed by the last exec on this thread's behalf (taken under the same lock).
    int64_t execChanges(const std::string& sql, const std::vector<Cell>& params = {});
    // Runs `body` in one transaction (committed when it returns true); the calls `body` makes on
    // this thread belong to it. On SQLite it holds the database's lock meanwhile.
    bool transaction(const std::function<bool()>& body);
    // Inside transaction(): holds `name` against every other transaction (of any instance) that
    // asks for it, until this one ends. SQLite's transactions hold the whole database already.
    bool lock(const std::string& name);

    // Tells every instance sharing the database (this one included) about a change; nothing on
    // SQLite, where this instance is the only one and wakes its own waiters directly.
    using Listener = StoreListener;
    void notify(const std::string& channel, const std::string& payload);
    // `listener` runs on a thread of the store's; an empty payload means "anything may have
    // changed" (the notifications were interrupted, so whoever waits should look again).
    void listen(const std::string& channel, Listener listener);
    void close();

    // Whether a statement on this thread failed since clearTrouble() because the database could
    // not be reached (the answer is then 503, not a wrong result), or broke a unique constraint.
    static void clearTrouble();
    static bool unavailable();
    static bool conflict();
    static void markUnavailable();
    static void markConflict();

private:
    bool migrate(const std::string& path, std::string& error);
    bool migratePostgres(std::string& error);
    bool run(const std::string& sql, const std::vector<Cell>& params, std::vector<Row>* rows, int64_t* changes);

    sqlite3* db_ = nullptr;
    std::unique_ptr<PostgresStore> pg_;
    std::recursive_mutex mutex_;
};

}  // namespace Service
