#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CliContext;
namespace Ostrel {
class QueryPushKeyTask;
}

// Who stands behind a key and what it holds, as the service tells a receiver before any byte moves.
struct KeyDetails {
    bool found = false;
    std::string deviceId;     // the sending device
    std::string profileName;  // the name its user gave it; may be empty
    uint64_t files = 0;
    uint64_t bytes = 0;

    // "Alice's laptop (device 42abc)", or just the id when the name is unknown.
    std::string sender() const;
};

// Asks the service for a key's details on a task of its own, so the caller can go on and take the
// answer when it needs it. An answer that is late is done without: the name is a courtesy and must
// never hold a transfer up, nor add a wait when the service is slow or gone.
class KeyLookup {
public:
    KeyLookup(CliContext& context, const std::wstring& key);
    // Cancels a lookup still running.
    ~KeyLookup();
    KeyLookup(const KeyLookup&) = delete;
    KeyLookup& operator=(const KeyLookup&) = delete;

    // Waits up to `ms` for the answer; `found` stays false without one.
    KeyDetails result(int ms);

private:
    CliContext& context_;
    std::unique_ptr<Ostrel::QueryPushKeyTask> task_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
};
