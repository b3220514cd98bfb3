#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Service {

// What the relay knows about the sender of one key's files while the process runs: uploads in
// progress, when it was last heard of, whether it gave up, and who waits for its next bytes.
struct RelayActivity {
    std::atomic<int> open{0};        // uploads in progress
    std::atomic<int64_t> last{0};    // the sender's last report or byte, Unix seconds
    std::atomic<bool> ended{false};  // the sender cancelled or failed, or the key went away
    std::atomic<int> endState{0};    // how it ended: 0 not said, 1 "cancel", 2 "fail"
    // An upload of these files is open on another instance sharing the database until this time
    // (Unix milliseconds), as long as its progress keeps being announced.
    std::atomic<int64_t> remoteUntil{0};
    std::atomic<int> watching{0};

    // Told the file index and the end of the bytes stored in it after a write, or kAll for news
    // that concerns every file (an upload ended, the sender gave up).
    static constexpr size_t kAll = static_cast<size_t>(-1);
    using Watcher = std::function<void(size_t index, uint64_t end)>;
    // Keeps the watcher while the caller holds the returned pointer.
    std::shared_ptr<Watcher> watch(Watcher w)
    {
        auto held = std::make_shared<Watcher>(std::move(w));
        std::lock_guard<std::mutex> lock(mutex_);
        watchers_.push_back(held);
        watching = static_cast<int>(watchers_.size());
        return held;
    }
    // Calls every live watcher, outside the lock (a watcher takes locks of its own).
    void notify(size_t index = kAll, uint64_t end = 0)
    {
        if (watching.load(std::memory_order_relaxed) == 0)
            return;
        std::vector<std::shared_ptr<Watcher>> live;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = watchers_.begin(); it != watchers_.end();) {
                if (auto w = it->lock()) {
                    live.push_back(std::move(w));
                    ++it;
                } else {
                    it = watchers_.erase(it);
                }
            }
            watching = static_cast<int>(watchers_.size());
        }
        for (const auto& w : live)
            (*w)(index, end);
    }

private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<Watcher>> watchers_;
};

}  // namespace Service
