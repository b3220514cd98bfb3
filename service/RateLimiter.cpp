/*
 * Implements sliding-window limits in two forms. WindowCounter keeps, per name, a deque of
 * steady-clock times; waitLocked drops the times that left the window and computes the wait.
 * RateLimiter counts lookup misses per device (prefix d:) and per address (prefix a:). It counts
 * them either in that counter or, given a store, as wall-clock rows of lookup_misses that every
 * instance on the database reads alike. prune deletes rows that can no longer count.
 */
#include "service/RateLimiter.h"

#include <algorithm>

#include "service/Answers.h"
#include "service/Store.h"
#include "service/WallClock.h"

namespace Service {

int WindowCounter::waitLocked(const std::string& name, Clock::time_point now)
{
    if (limit_ <= 0)
        return 0;
    auto it = hits_.find(name);
    if (it == hits_.end())
        return 0;
    auto& q = it->second;
    while (!q.empty() && now - q.front() >= window_)
        q.pop_front();
    if (q.empty()) {
        hits_.erase(it);
        return 0;
    }
    if (static_cast<int>(q.size()) < limit_)
        return 0;
    // The event that must leave the window before one more fits.
    const auto leaves = q[q.size() - static_cast<size_t>(limit_)] + window_;
    // With limit 3, window 60 s, hits at 0, 10 and 20 s and a check at 40 s, q[0] leaves at 60 s:
    // 20000 ms, so 20 s. Milliseconds are rounded up, and the result is at least 1.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(leaves - now).count();
    return std::max<int>(1, static_cast<int>((wait + 999) / 1000));
}

int WindowCounter::check(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return waitLocked(name, Clock::now());
}

void WindowCounter::add(const std::string& name)
{
    if (limit_ <= 0)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (hits_.size() > 100000)  // bounded memory under a flood: forget the oldest counters wholesale
        hits_.clear();
    auto& q = hits_[name];
    q.push_back(Clock::now());
    // Only the newest `limit` events ever decide; older ones need no memory.
    while (q.size() > static_cast<size_t>(limit_))
        q.pop_front();
}

int WindowCounter::take(const std::string& name)
{
    if (limit_ <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = Clock::now();
    // Checking and recording under one lock keeps two concurrent takes from both passing at the
    // last free slot.
    if (const int wait = waitLocked(name, now))
        return wait;
    if (hits_.size() > 100000)
        hits_.clear();
    hits_[name].push_back(now);
    return 0;
}

int RateLimiter::storedWait(const std::string& name)
{
    if (limit_ <= 0)
        return 0;
    const int64_t now = wallMillis();
    // The miss that must leave the window before one more fits: the limit-th newest.
    const auto rows =
        store_->query("SELECT at FROM lookup_misses WHERE name=? AND at>? ORDER BY at DESC LIMIT 1 OFFSET ?",
                      {name, now - int64_t(window_) * 1000, limit_ - 1});
    // With fewer than limit misses in the window, the offset lies past the last row, so there is
    // no row and no wait. With limit 5 and window 60 s, the fifth-newest miss at t ms blocks until
    // t + 60000.
    if (rows.empty())
        return 0;
    const int64_t leaves = rows[0][0].asInt() + int64_t(window_) * 1000;
    return std::max<int>(1, static_cast<int>((leaves - now + 999) / 1000));
}

int RateLimiter::blockedFor(const std::string& deviceId, const std::string& address)
{
    // The longer of the device and address waits wins; an empty id or address is not checked.
    if (store_)
        return std::max(deviceId.empty() ? 0 : storedWait("d:" + deviceId),
                        address.empty() ? 0 : storedWait("a:" + address));
    const int byDevice = deviceId.empty() ? 0 : counter_.check("d:" + deviceId);
    const int byAddress = address.empty() ? 0 : counter_.check("a:" + address);
    return std::max(byDevice, byAddress);
}

void RateLimiter::failure(const std::string& deviceId, const std::string& address)
{
    if (store_) {
        // Without a limit nothing is written, and storedWait then never blocks.
        if (limit_ <= 0)
            return;
        const int64_t now = wallMillis();
        if (!deviceId.empty())
            store_->exec("INSERT INTO lookup_misses(name, at) VALUES(?,?)", {"d:" + deviceId, now});
        if (!address.empty())
            store_->exec("INSERT INTO lookup_misses(name, at) VALUES(?,?)", {"a:" + address, now});
        return;
    }
    if (!deviceId.empty())
        counter_.add("d:" + deviceId);
    if (!address.empty())
        counter_.add("a:" + address);
}

void RateLimiter::prune()
{
    // Rows at or before now minus the window fail storedWait's at>? filter, so deleting them
    // changes no answer; the in-memory counter trims itself.
    if (store_)
        store_->exec("DELETE FROM lookup_misses WHERE at<=?", {wallMillis() - int64_t(window_) * 1000});
}

Response limitAnswer(int seconds, const std::string& why)
{
    Response r = errorAnswer(429, why);
    // Retry-After is at least 1, even for 0 or negative seconds.
    r.headers.push_back({"Retry-After", std::to_string(std::max(1, seconds))});
    return r;
}

}  // namespace Service
