#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "service/HttpTypes.h"
#include "service/RelayActivity.h"

namespace Service {

class Scheduler;

// A relayed file sent to a receiver while the sender is still uploading it: bytes go out as soon
// as they are stored, the answer waits (without a thread) for the next ones, and it breaks off
// when the sender gives up, so that the receiver resumes later from what it has.
class RelayStream : public BodySource {
public:
    // `gone` tells whether the sender is to be given up on (abandoned); asked while waiting.
    // Sends bytes [offset, end) of file `index`.
    RelayStream(int fd, size_t index, uint64_t offset, uint64_t end, std::shared_ptr<RelayActivity> activity,
                Scheduler& scheduler, std::function<bool()> gone);
    ~RelayStream() override;

    long read(uint64_t position, char* buffer, size_t length) override;
    void onChange(std::function<void()> wake) override;

private:
    int fd_;
    size_t index_;
    uint64_t offset_;
    uint64_t end_;
    std::shared_ptr<RelayActivity> activity_;
    Scheduler& scheduler_;
    std::function<bool()> gone_;
    struct Waker {
        std::atomic<bool> ticking{false};
        std::atomic<uint64_t> dryAt{0};  // where the answer ran out of bytes
        std::function<void()> wake;
    };
    std::shared_ptr<Waker> waker_;
    std::shared_ptr<RelayActivity::Watcher> watcher_;
};

}  // namespace Service
