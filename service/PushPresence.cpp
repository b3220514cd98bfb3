/*
 * Keeps each device's last poll time in a mutex-guarded map. recent holds when now minus that time
 * is at most window: last 100, now 130, window 30 gives true.
 */
#include "service/PushPresence.h"

namespace Service {

void PushPresence::seen(const std::string& deviceId, int64_t now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lastPoll_[deviceId] = now;
}

bool PushPresence::recent(const std::string& deviceId, int64_t now, int64_t window) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = lastPoll_.find(deviceId);
    return it != lastPoll_.end() && now - it->second <= window;
}

}  // namespace Service
