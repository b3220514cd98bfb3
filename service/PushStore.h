#pragma once

#include <cstdint>
#include <string>

#include "service/RateLimiter.h"
#include "service/ServiceContext.h"

namespace Service {

// The pushes of keys to devices: who pushed which key to whom, with the comment and thumbnail that
// push carried. Thumbnails live as files under DATA/pictures/push/, not in the database, and each
// belongs to its own push. Pushes are bounded per sender and minute and per target's queue.
class PushStore {
public:
    struct Push {
        std::string sender;
        std::string comment;
        std::string thumbnail;  // Base64, as the client sent it
        int64_t sentTime = 0;
    };

    explicit PushStore(ServiceContext& context);

    // 0 when `sender` may push to `target` now, else the seconds to wait.
    int admit(const std::string& sender, const std::string& target);
    // Records the push (replacing an earlier one of the same key to the same target); `thumbnail`
    // is the decoded picture.
    bool store(const std::string& key, const std::string& target, const std::string& sender, const std::string& comment,
               const std::string& thumbnail);
    bool find(const std::string& key, const std::string& target, Push& out) const;
    // The key is gone: its pushes and their thumbnails too.
    void dropKey(const std::string& key);

private:
    std::string thumbPath(const std::string& name) const;

    ServiceContext& ctx_;
    WindowCounter perSender_;
};

}  // namespace Service
