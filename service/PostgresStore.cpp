/*
 * Runs the store's SQL on PostgreSQL. run and transaction borrow a pooled connection through
 * acquire and give it back through release; runOn translates the SQLite-style text with
 * SqlDialect, prepares it once per connection and converts results into Cells. A transaction pins
 * its connection in thread-local variables so every statement its body runs on that thread uses
 * the same connection. listen starts one thread with a connection of its own that issues LISTEN,
 * reconnects after failures and hands notifications to the registered callbacks.
 */
#include "service/PostgresStore.h"

#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <regex>

#include "service/RequestLog.h"
#include "service/SqlDialect.h"

namespace Service {

namespace {

// Type oids of the integer results (int8, int4, int2, bool), which come back as numbers as SQLite's do.
constexpr Oid kInt8 = 20, kInt4 = 23, kInt2 = 21, kBool = 16;

// Each thread's open transaction: its statements go to the connection that began it.
thread_local PostgresStore* tPinnedStore = nullptr;
// Set only by transaction, and only together with tPinnedStore, so calls to another store on the
// same thread still use their own pool.
thread_local void* tPinned = nullptr;

// Doubles each double quote, so a channel named a"b is sent as "a""b".
std::string quoteIdentifier(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

PGconn* openConnection(const std::string& url, std::string& error)
{
    // A database that does not answer should not hold a request (or the start) for minutes; the
    // URL's own connect_timeout, if any, wins over this one.
    const char* keys[] = {"connect_timeout", "dbname", "application_name", nullptr};
    const char* values[] = {"3", url.c_str(), "trovanti-service", nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 1);
    if (c && PQstatus(c) == CONNECTION_OK)
        return c;
    // PQconnectdbParams returns null only when it cannot allocate; trailing newlines and spaces of
    // libpq's message are trimmed so it fits one log line.
    error = c ? PQerrorMessage(c) : "out of memory";
    while (!error.empty() && (error.back() == '\n' || error.back() == ' '))
        error.pop_back();
    if (c)
        PQfinish(c);
    return nullptr;
}

}  // namespace

struct PostgresStore::Connection {
    PGconn* pg = nullptr;
    // Prepared statement names for this connection, keyed by type signature and translated text.
    std::unordered_map<std::string, std::string> prepared;  // statement and types -> name
    // Set when a failure shows the server session is gone; release then closes the connection
    // instead of pooling it.
    bool broken = false;
};

PostgresStore::PostgresStore(std::string url, int poolSize) : url_(std::move(url)), poolSize_(std::max(1, poolSize)) {}

PostgresStore::~PostgresStore()
{
    // The listener thread is joined before the idle connections are closed.
    stop();
    std::lock_guard<std::mutex> lock(mutex_);
    for (Connection* c : idle_) {
        PQfinish(c->pg);
        delete c;
    }
    idle_.clear();
}

std::string PostgresStore::redacted(const std::string& url)
{
    static const std::regex userinfo(R"(^(postgres(ql)?://[^:/@]*:)[^@]*@)");
    static const std::regex password(R"((password=)[^& ]*)");
    return std::regex_replace(std::regex_replace(url, userinfo, "$1***@"), password, "$1***");
}

bool PostgresStore::connect(std::string& error)
{
    Connection* c = acquire(error);
    if (!c) {
        error = "cannot connect to " + redacted(url_) + ": " + error;
        return false;
    }
    release(c);
    return true;
}

PostgresStore::Connection* PostgresStore::acquire(std::string& error)
{
    // Inside a transaction every statement of this thread gets the pinned connection without
    // touching the pool.
    if (tPinnedStore == this && tPinned)
        return static_cast<Connection*>(tPinned);
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits until a connection is idle or fewer than poolSize_ are open; open_ counts connections
    // made, whether idle or lent.
    freed_.wait(lock, [this] { return !idle_.empty() || open_ < poolSize_; });
    if (!idle_.empty()) {
        Connection* c = idle_.back();
        idle_.pop_back();
        return c;
    }
    // The slot is counted before the lock is dropped, so other threads cannot open more than
    // poolSize_ while this one connects outside the lock.
    ++open_;
    lock.unlock();
    PGconn* pg = openConnection(url_, error);
    if (!pg) {
        lock.lock();
        // The slot is given back and one waiter woken so it can try to connect itself.
        --open_;
        freed_.notify_one();
        return nullptr;
    }
    // Warnings ("there is no transaction in progress") are not the request log's business.
    PQsetNoticeProcessor(
        pg, [](void*, const char*) {}, nullptr);
    auto* c = new Connection;
    c->pg = pg;
    return c;
}

void PostgresStore::release(Connection* c)
{
    // A pinned connection stays with its transaction; transaction releases it after unpinning.
    if (tPinnedStore == this && tPinned == c)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    // A broken connection is closed and frees its slot, so a later acquire opens a fresh one.
    if (c->broken || PQstatus(c->pg) != CONNECTION_OK) {
        PQfinish(c->pg);
        delete c;
        --open_;
    } else {
        idle_.push_back(c);
    }
    freed_.notify_one();
}

std::string PostgresStore::translate(const std::string& sql)
{
    std::lock_guard<std::mutex> lock(catalogMutex_);
    auto it = translated_.find(sql);
    if (it != translated_.end())
        return it->second;
    // The column lookup runs while catalogMutex_ is held and reads what loadCatalog gathered; an
    // unknown table yields an empty list.
    const std::string out = SqlDialect::toPostgres(sql, [this](const std::string& table) {
        auto c = columns_.find(table);
        return c == columns_.end() ? std::vector<std::string>() : c->second;
    });
    if (translated_.size() < 4096)  // statements are a fixed set; bound it anyway
        translated_.emplace(sql, out);
    return out;
}

void PostgresStore::loadCatalog()
{
    std::vector<Row> rows;
    // Runs before catalogMutex_ is taken, since run translates its statement under that lock.
    run("SELECT table_name, column_name FROM information_schema.columns WHERE table_schema=current_schema() "
        "ORDER BY table_name, ordinal_position",
        {}, &rows, nullptr);
    std::lock_guard<std::mutex> lock(catalogMutex_);
    columns_.clear();
    // Cached translations were made from the old columns, so they are dropped too.
    translated_.clear();
    for (const Row& r : rows)
        columns_[r[0].str()].push_back(r[1].str());
}

bool PostgresStore::script(const std::string& sql, std::string& error)
{
    Connection* c = acquire(error);
    if (!c)
        return false;
    // PQexec runs several semicolon-separated statements in one call and stops at the first that
    // fails.
    PGresult* res = PQexec(c->pg, sql.c_str());
    const ExecStatusType status = PQresultStatus(res);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
    if (!ok) {
        error = PQresultErrorMessage(res);
        while (!error.empty() && error.back() == '\n')
            error.pop_back();
    }
    PQclear(res);
    release(c);
    return ok;
}

bool PostgresStore::run(const std::string& sql, const std::vector<Cell>& params, std::vector<Row>* rows,
                        int64_t* changes)
{
    std::string error;
    Connection* c = acquire(error);
    if (!c) {
        StoreTrouble::markUnavailable();
        RequestLog::line("database not reachable: " + error);
        return false;
    }
    // Pinned means inside a transaction: a retry on another connection would run outside it, so
    // none is made.
    const bool pinned = tPinnedStore == this && tPinned == c;
    bool ok = runOn(*c, sql, params, rows, changes);
    bool lost = c->broken;
    release(c);
    if (!ok && lost && !pinned) {
        // Pooled connections all break when the server restarts: one more try on a new one before
        // the request is told the database is away.
        c = acquire(error);
        if (!c) {
            StoreTrouble::markUnavailable();
            return false;
        }
        // The retry's rows replace whatever the vector held.
        if (rows)
            rows->clear();
        ok = runOn(*c, sql, params, rows, changes);
        lost = c->broken;
        release(c);
    }
    // Only a lost connection marks the database unavailable; a statement error such as a
    // constraint violation does not.
    if (!ok && lost)
        StoreTrouble::markUnavailable();
    return ok;
}

bool PostgresStore::runOn(Connection& c, const std::string& sql, const std::vector<Cell>& params,
                          std::vector<Row>* rows, int64_t* changes)
{
    const std::string text = translate(sql);
    std::vector<Oid> types;
    std::vector<std::string> numbers;
    std::vector<const char*> values;
    std::string signature;
    numbers.reserve(params.size());
    for (const Cell& p : params) {
        // Integers are declared int8 and every other value is left for the server to infer (oid
        // 0); e.g. parameters {42, "ab"} give signature "it" and cache key "it|" followed by the
        // translated text.
        types.push_back(p.isInt ? kInt8 : 0);
        signature += p.isInt ? 'i' : 't';
        if (p.isInt)
            numbers.push_back(std::to_string(p.integer));
    }
    size_t number = 0;
    for (const Cell& p : params)
        values.push_back(p.isNull ? nullptr : p.isInt ? numbers[number++].c_str() : p.text.c_str());
    // Each statement is prepared once per connection and its types; later runs only bind.
    const std::string cacheKey = signature + '|' + text;
    auto it = c.prepared.find(cacheKey);
    if (it == c.prepared.end()) {
        // Names run s1, s2, ... per connection; a failed prepare is not cached, so the next call
        // prepares again.
        const std::string name = "s" + std::to_string(c.prepared.size() + 1);
        PGresult* prep = PQprepare(c.pg, name.c_str(), text.c_str(), static_cast<int>(params.size()),
                                   types.empty() ? nullptr : types.data());
        const bool prepared = PQresultStatus(prep) == PGRES_COMMAND_OK;
        if (!prepared) {
            const bool lost = PQstatus(c.pg) != CONNECTION_OK;
            RequestLog::line(std::string(lost ? "database connection lost: " : "sql prepare failed: ") +
                             PQresultErrorMessage(prep) + " in " + text);
            if (lost)
                c.broken = true;
            PQclear(prep);
            return false;
        }
        PQclear(prep);
        it = c.prepared.emplace(cacheKey, name).first;
    }
    PGresult* res = PQexecPrepared(c.pg, it->second.c_str(), static_cast<int>(values.size()),
                                   values.empty() ? nullptr : values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(res);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok) {
        const bool lost = PQstatus(c.pg) != CONNECTION_OK;
        const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        // 23505 is PostgreSQL's unique-violation code, flagged through markConflict.
        if (state && std::string(state) == "23505")
            StoreTrouble::markConflict();
        // Connection failures and an administrator's shutdown: the connection is no use any more.
        if (lost ||
            (state && (std::string(state).compare(0, 2, "08") == 0 || std::string(state).compare(0, 3, "57P") == 0)))
            c.broken = true;
        RequestLog::line(std::string(lost ? "database connection lost: " : "sql failed: ") + PQresultErrorMessage(res) +
                         " in " + text);
        PQclear(res);
        return false;
    }
    if (rows) {
        const int n = PQntuples(res), cols = PQnfields(res);
        rows->reserve(rows->size() + static_cast<size_t>(n));
        for (int r = 0; r < n; ++r) {
            Row row;
            row.reserve(static_cast<size_t>(cols));
            for (int col = 0; col < cols; ++col) {
                if (PQgetisnull(res, r, col)) {
                    row.emplace_back();
                    continue;
                }
                const char* v = PQgetvalue(res, r, col);
                const Oid type = PQftype(res, col);
                // Booleans arrive as 't' or 'f' and integers as decimal text; both become int64
                // cells, and any other type stays text of the reported length.
                if (type == kBool)
                    row.emplace_back(static_cast<int64_t>(v[0] == 't' ? 1 : 0));
                else if (type == kInt8 || type == kInt4 || type == kInt2)
                    row.emplace_back(static_cast<int64_t>(std::strtoll(v, nullptr, 10)));
                else
                    row.emplace_back(std::string(v, static_cast<size_t>(PQgetlength(res, r, col))));
            }
            rows->push_back(std::move(row));
        }
    }
    if (changes) {
        const char* affected = PQcmdTuples(res);
        *changes = affected && *affected ? std::strtoll(affected, nullptr, 10) : 0;
    }
    PQclear(res);
    return true;
}

bool PostgresStore::transaction(const std::function<bool()>& body)
{
    // The nested body's result is returned as is; only the outermost call commits or rolls back.
    if (tPinnedStore == this && tPinned)
        return body();  // nested: part of the transaction already open
    std::string error;
    Connection* c = acquire(error);
    if (!c) {
        StoreTrouble::markUnavailable();
        RequestLog::line("database not reachable: " + error);
        return false;
    }
    auto simple = [c](const char* sql) {
        PGresult* res = PQexec(c->pg, sql);
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        if (!ok) {
            RequestLog::line(std::string("sql failed: ") + PQresultErrorMessage(res) + " in " + sql);
            if (PQstatus(c->pg) != CONNECTION_OK) {
                c->broken = true;
                StoreTrouble::markUnavailable();
            }
        }
        PQclear(res);
        return ok;
    };
    // Pinning before BEGIN makes BEGIN, the body's statements and COMMIT share this connection.
    tPinnedStore = this;
    tPinned = c;
    bool ok = simple("BEGIN");
    if (ok) {
        ok = body();
        // A false body rolls back; the result is true only if the body and COMMIT both succeed,
        // and if BEGIN failed the body never runs.
        ok = simple(ok ? "COMMIT" : "ROLLBACK") && ok;
    }
    // Unpinned before release, which would otherwise keep the connection back as a transaction's.
    tPinnedStore = nullptr;
    tPinned = nullptr;
    release(c);
    return ok;
}

void PostgresStore::notify(const std::string& channel, const std::string& payload)
{
    // Sent through run, so the ? placeholders get SqlDialect's translation and channel and payload
    // are bound as parameters.
    run("SELECT pg_notify(?, ?)", {channel, payload}, nullptr, nullptr);
}

void PostgresStore::listen(const std::string& channel, StoreListener listener)
{
    std::lock_guard<std::mutex> lock(listenMutex_);
    listeners_[channel].push_back(std::move(listener));
    // Makes the loop issue LISTEN again so the new channel is picked up; the thread is started on
    // the first call only.
    listenChanged_ = true;
    if (!listener_.joinable())
        listener_ = std::thread([this] { listenLoop(); });
}

void PostgresStore::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // stopping_ shares mutex_ with the pool; listenLoop reads it under the same lock.
        stopping_ = true;
    }
    if (listener_.joinable())
        listener_.join();
}

void PostgresStore::listenLoop()
{
    PGconn* pg = nullptr;
    auto stopping = [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopping_;
    };
    auto dispatch = [this](const std::string& channel, const std::string& payload) {
        std::vector<StoreListener> targets;
        {
            std::lock_guard<std::mutex> lock(listenMutex_);
            for (const auto& entry : listeners_)
                if (channel.empty() || entry.first == channel)
                    targets.insert(targets.end(), entry.second.begin(), entry.second.end());
        }
        // Callbacks are called after listenMutex_ is released, so one may call listen without
        // deadlock.
        for (const auto& t : targets)
            t(payload);
    };
    bool reported = false;
    while (!stopping()) {
        if (!pg || PQstatus(pg) != CONNECTION_OK) {
            if (pg)
                PQfinish(pg);
            std::string error;
            pg = openConnection(url_, error);
            if (!pg) {
                if (!reported)
                    RequestLog::line("notifications paused, database not reachable: " + error);
                reported = true;
                // Waits 10 × 50 ms before the next attempt, checking for stop between sleeps;
                // reported keeps the log to one line per outage.
                for (int i = 0; i < 10 && !stopping(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            // LISTEN belongs to a session, so a new connection must subscribe to every channel
            // again.
            listenChanged_ = true;
        }
        if (listenChanged_.exchange(false)) {
            std::vector<std::string> channels;
            {
                std::lock_guard<std::mutex> lock(listenMutex_);
                for (const auto& entry : listeners_)
                    channels.push_back(entry.first);
            }
            for (const auto& channel : channels)
                PQclear(PQexec(pg, ("LISTEN " + quoteIdentifier(channel)).c_str()));
            if (reported)
                RequestLog::line("notifications resumed");
            // Whatever was notified while nobody listened is in the tables: everyone looks again.
            dispatch(std::string(), std::string());
            reported = false;
        }
        pollfd p{PQsocket(pg), POLLIN, 0};
        // The 200 ms timeout bounds how long stop waits for this loop; a failed poll, such as one
        // interrupted by a signal, just loops.
        if (::poll(&p, 1, 200) < 0)
            continue;
        if (!PQconsumeInput(pg))
            continue;  // the connection broke: made again above
        while (PGnotify* n = PQnotifies(pg)) {
            const std::string channel = n->relname, payload = n->extra ? n->extra : "";
            PQfreemem(n);
            dispatch(channel, payload);
        }
    }
    if (pg)
        PQfinish(pg);
}

}  // namespace Service
