/*
 * Runs timed callbacks on one worker thread started by the constructor. Each pending callback is
 * kept twice under the mutex: entries_ maps its id to its time and function, and order_ maps times
 * to ids so the loop can find the earliest. at fills both and wakes the loop so an earlier
 * deadline is noticed, cancel removes both, and loop takes the earliest due entry out of both
 * before running it.
 */
#include "service/Scheduler.h"

namespace Service {

// thread_ is the last member, so the mutex, maps and flags are built before loop starts on the new
// thread.
Scheduler::Scheduler() : thread_([this] { loop(); }) {}

Scheduler::~Scheduler() { stop(); }

uint64_t Scheduler::at(Clock::time_point when, std::function<void()> callback)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t id = next_++;
    entries_.emplace(id, std::make_pair(when, std::move(callback)));
    order_.emplace(when, id);
    wake_.notify_one();
    return id;
}

void Scheduler::cancel(uint64_t id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end())
        return;
    // Several entries can share one time, so the id is looked for only within that time's range.
    auto range = order_.equal_range(it->second.first);
    for (auto o = range.first; o != range.second; ++o)
        if (o->second == id) {
            order_.erase(o);
            break;
        }
    entries_.erase(it);
}

void Scheduler::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
    // Clearing only after the join means no callback can be running while the pending ones are
    // dropped.
    std::lock_guard<std::mutex> lock(mutex_);
    order_.clear();
    entries_.clear();
}

void Scheduler::loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (order_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto first = order_.begin();
        if (first->first > Clock::now()) {
            wake_.wait_until(lock, first->first);
            continue;
        }
        auto entry = entries_.find(first->second);
        std::function<void()> callback = std::move(entry->second.second);
        entries_.erase(entry);
        order_.erase(first);
        // The lock is released while the callback runs, so it may call at or cancel; cancelling
        // this id now finds nothing.
        lock.unlock();
        callback();
        lock.lock();
    }
}

}  // namespace Service
