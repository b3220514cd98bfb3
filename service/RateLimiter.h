#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "service/HttpTypes.h"

namespace Service {

// Events per name within a sliding window (creations per source address, pushes per sender, ...).
// Over the limit, check() tells how many seconds remain until the oldest counted event leaves the
// window, which is what the answer's Retry-After says.
class WindowCounter {
public:
    WindowCounter(int limit, int windowSeconds) : limit_(limit), window_(windowSeconds) {}

    // 0 when one more event is allowed (a limit of 0 or less allows everything), else the wait.
    int check(const std::string& name);
    void add(const std::string& name);
    // check() and, when allowed, add() in one step.
    int take(const std::string& name);

private:
    using Clock = std::chrono::steady_clock;
    int waitLocked(const std::string& name, Clock::time_point now);

    int limit_;
    std::chrono::seconds window_;
    std::mutex mutex_;
    std::map<std::string, std::deque<Clock::time_point>> hits_;
};

class Store;

// Counts failed lookups of unknown keys per device and per source address, so that the small
// key space cannot be walked: over the limit within the window, lookups answer 429. Given a store,
// the misses are counted there: every instance sharing the database sees the same counts, and a
// restart does not reset them.
class RateLimiter {
public:
    RateLimiter(int limit, int windowSeconds) : counter_(limit, windowSeconds), limit_(limit), window_(windowSeconds) {}
    RateLimiter(Store& store, int limit, int windowSeconds)
        : counter_(limit, windowSeconds), store_(&store), limit_(limit), window_(windowSeconds)
    {
    }

    // 0 when lookups may go on, else the seconds until they may.
    int blockedFor(const std::string& deviceId, const std::string& address);
    bool blocked(const std::string& deviceId, const std::string& address) { return blockedFor(deviceId, address) > 0; }
    void failure(const std::string& deviceId, const std::string& address);
    // Drops misses that left the window (stored counts only).
    void prune();

private:
    int storedWait(const std::string& name);

    WindowCounter counter_;
    Store* store_ = nullptr;
    int limit_;
    int window_;
};

// 429 with the reason and a Retry-After of `seconds`.
Response limitAnswer(int seconds, const std::string& why);

}  // namespace Service
