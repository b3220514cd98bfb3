#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace Service {

// Runs callbacks at given times on one thread of its own. Waiting requests use it for their
// deadlines instead of holding a thread each. Callbacks must be short; they run without any
// lock of the scheduler held, so they may schedule or cancel again.
class Scheduler {
public:
    using Clock = std::chrono::steady_clock;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    uint64_t at(Clock::time_point when, std::function<void()> callback);
    uint64_t after(std::chrono::milliseconds delay, std::function<void()> callback)
    {
        return at(Clock::now() + delay, std::move(callback));
    }
    // Drops a callback that has not run yet; harmless for one that ran or never existed.
    void cancel(uint64_t id);
    // Runs nothing more; pending callbacks are dropped.
    void stop();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, uint64_t> order_;
    std::map<uint64_t, std::pair<Clock::time_point, std::function<void()>>> entries_;
    uint64_t next_ = 1;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace Service
