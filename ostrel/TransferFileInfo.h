#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "ostrel/Transfer.h"

namespace Ostrel {

// One file registered with the embedded server. Connection threads read and write it; the waiting
// channel reads the position and the done and complete flags.
struct TransferFileInfo {
    std::string url;
    Transfer::WriteFunction write;  // set for files the peer PUTs to this device
    Transfer::ReadFunction read;    // set for files the peer GETs from this device
    uint64_t offset = 0;
    uint64_t size = 0;
    std::atomic<uint64_t> position{0};
    Transfer::ProgressFunction progress;
    const std::atomic<bool>* cancel = nullptr;
    // The request in charge of the file ended (a request that another one displaced does not count).
    std::atomic<bool> done{false};
    // One request delivered every byte up to the end without a gap.
    std::atomic<bool> complete{false};
    // Bytes known to have reached the peer in one unbroken run: the registered offset at first, then
    // the end of each request in charge. A request may only start at or before it, so a stray range
    // near the end can neither finish the file nor write past a hole.
    uint64_t reached = 0;
    // The request in charge (a per-request context); a newer request that starts in range takes over,
    // since the peer retrying after a broken connection looks just like that.
    const void* owner = nullptr;

    // Serialises the callbacks of concurrent requests for the file and the removal of the
    // registration: once removed, no callback of the registering channel runs again.
    std::mutex mutex;
    bool removed = false;

    bool isCancelled() const { return cancel && cancel->load(); }
};

}  // namespace Ostrel
