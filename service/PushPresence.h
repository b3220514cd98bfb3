#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Service {

// Which devices listen on the push service: a device that long-polls "sub" can be pushed to even
// when it registered no mobile push id (a desktop). Kept in memory: a listening device polls again
// within a poll's time after a restart.
class PushPresence {
public:
    // A poll came from the device at `now` (seconds).
    void seen(const std::string& deviceId, int64_t now);
    // The device polled within `window` seconds before `now`.
    bool recent(const std::string& deviceId, int64_t now, int64_t window) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, int64_t> lastPoll_;
};

}  // namespace Service
