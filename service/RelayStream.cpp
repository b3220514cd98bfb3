#include "service/RelayStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "service/Scheduler.h"

namespace Service {

namespace {

// A waiting answer is woken when this much more is stored (or its range is complete, or each
// second): waking it for every piece the sender's connection delivers costs more than the copy.
constexpr uint64_t kWakeBatch = 1 << 20;

}  // namespace

RelayStream::RelayStream(int fd, size_t index, uint64_t offset, uint64_t end, std::shared_ptr<RelayActivity> activity,
                         Scheduler& scheduler, std::function<bool()> gone)
    : fd_(fd),
      index_(index),
      offset_(offset),
      end_(end),
      activity_(std::move(activity)),
      scheduler_(scheduler),
      gone_(std::move(gone))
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
        const ssize_t n =
            ::pread(fd_, buffer, static_cast<size_t>(std::min<uint64_t>(length, stored - at)), static_cast<off_t>(at));
        return n > 0 ? static_cast<long>(n) : -1;
    }
    if (activity_->ended || gone_())
        return -1;
    if (waker_)
        waker_->dryAt = at;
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
    const size_t index = index_;
    const uint64_t end = end_;
    watcher_ = activity_->watch([weak, index, end](size_t changed, uint64_t stored) {
        auto w = weak.lock();
        if (!w)
            return;
        if (changed == RelayActivity::kAll ||
            (changed == index && (stored >= end || stored >= w->dryAt.load() + kWakeBatch)))
            w->wake();
    });
}

}  // namespace Service
