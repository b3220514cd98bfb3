#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "service/ServiceContext.h"

namespace Service {

// Pending push events per device (kept in the database, so an offline device gets them later)
// and the long polls that are answered when one arrives. A waiting poll holds only its reply and
// a timer, never a thread.
class PushHub {
public:
    explicit PushHub(ServiceContext& context) : ctx_(context) {}

    // Hears of events that other instances sharing the database stored (once the store is open).
    void attach();

    void post(const std::string& deviceId, const std::string& key, const std::string& action,
              const std::string& peerDeviceId = "");
    // "sub": 200 {"key"} once an event is pending, 504 after the configured time.
    Response subscribe(const Caller& caller, const Request& request);
    // "get": the pending events as an array; they are handed out once.
    Response fetch(const Caller& caller);
    // Long polls waiting now.
    size_t waiting()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return polls_.size();
    }
    // Answers every waiting poll so the server can stop.
    void shutdown();

private:
    struct Poll {
        std::shared_ptr<Reply> reply;
        uint64_t timer = 0;
    };
    void expire(const std::string& deviceId, const std::shared_ptr<Poll>& poll);
    // Answers the polls of `deviceId` (every device when empty) that have an event stored now.
    void wake(const std::string& deviceId);

    ServiceContext& ctx_;
    std::mutex mutex_;
    std::multimap<std::string, std::shared_ptr<Poll>> polls_;
    bool stopping_ = false;
};

}  // namespace Service
