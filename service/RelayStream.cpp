#include "service/RelayStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "service/Scheduler.h"

namespace Service {

RelayStream::RelayStream(int fd, uint64_t offset, std::shared_ptr<RelayActivity> activity, Scheduler& scheduler,
                         std::function<bool()> gone)
    : fd_(fd), offset_(offset), activity_(std::move(activity)), scheduler_(scheduler), gone_(std::move(gone))
{
}

RelayStream::~RelayStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

long RelayStream::read(uint64_t position, char* buffer, size_t length)
{
    const uint64_t at = offset_ + position;
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return -1;
    const uint64_t stored = static_cast<uint64_t>(st.st_size);
    if (at < stored) {
        const ssize_t n = ::pread(fd_, buffer, static_cast<size_t>(std::min<uint64_t>(length, stored - at)),
                                  static_cast<off_t>(at));
        return n > 0 ? static_cast<long>(n) : -1;
    }
    if (activity_->ended || gone_())
        return -1;
    // Bytes wake the answer; a sender that falls silent is noticed by looking again each second.
    if (waker_ && !waker_->ticking.exchange(true)) {
        std::weak_ptr<Waker> weak = waker_;
        scheduler_.after(std::chrono::seconds(1), [weak] {
            if (auto w = weak.lock()) {
                w->ticking = false;
                w->wake();
            }
        });
    }
    return 0;
}

void RelayStream::onChange(std::function<void()> wake)
{
    waker_ = std::make_shared<Waker>();
    waker_->wake = std::move(wake);
    std::weak_ptr<Waker> weak = waker_;
    watcher_ = activity_->watch([weak] {
        if (auto w = weak.lock())
            w->wake();
    });
}

}  // namespace Service
