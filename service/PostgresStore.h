#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "service/StoreCell.h"

namespace Service {

// Store's PostgreSQL side: a pool of libpq connections (statements of different threads run at the
// same time, unlike SQLite's one connection), statements prepared once per connection, transactions
// pinned to one connection, and LISTEN on a connection of its own that hands notifications of other
// instances to the callbacks.
class PostgresStore {
public:
    explicit PostgresStore(std::string url, int poolSize);
    ~PostgresStore();
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    // One connection made and checked; the error names the URL without its password.
    bool connect(std::string& error);
    // Statements without parameters, one after the other (schema steps).
    bool script(const std::string& sql, std::string& error);
    bool run(const std::string& sql, const std::vector<Cell>& params, std::vector<Row>* rows, int64_t* changes);
    bool transaction(const std::function<bool()>& body);
    // Remembers every table's columns (for the upserts that stand in for SQLite's REPLACE).
    void loadCatalog();

    void notify(const std::string& channel, const std::string& payload);
    void listen(const std::string& channel, StoreListener listener);
    void stop();

    // The URL with any password replaced, for messages.
    static std::string redacted(const std::string& url);

private:
    struct Connection;
    Connection* acquire(std::string& error);
    void release(Connection* c);
    std::string translate(const std::string& sql);
    bool runOn(Connection& c, const std::string& sql, const std::vector<Cell>& params, std::vector<Row>* rows,
               int64_t* changes);
    void listenLoop();

    std::string url_;
    int poolSize_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<Connection*> idle_;
    int open_ = 0;
    bool stopping_ = false;

    std::mutex catalogMutex_;
    std::map<std::string, std::vector<std::string>> columns_;
    std::unordered_map<std::string, std::string> translated_;

    std::mutex listenMutex_;
    std::map<std::string, std::vector<StoreListener>> listeners_;
    std::atomic<bool> listenChanged_{false};
    std::thread listener_;
};

}  // namespace Service
