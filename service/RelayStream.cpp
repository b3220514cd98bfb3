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

long RelayStream::available(uint64_t position)
{
    const uint64_t at = offset_ + position;
    struct stat st {};
    if (at >= end_ || ::fstat(fd_, &st) != 0)
        return -1;
    const uint64_t stored = std::min(static_cast<uint64_t>(st.st_size), end_);
    if (at < stored)
        return static_cast<long>(std::min<uint64_t>(stored - at, 1ULL << 30));
    if (activity_->ended || gone_())
        return -1;
    if (waker_)
        waker_->dryAt = at;
    return 0;
}

long RelayStream::read(uint64_t position, char* buffer, size_t length)
{
    const long ready = available(position);
    if (ready > 0) {
        const ssize_t n =
            ::pread(fd_, buffer, std::min(length, static_cast<size_t>(ready)), static_cast<off_t>(offset_ + position));
        return n > 0 ? static_cast<long>(n) : -1;
    }
    // Bytes wake the answer; a sender that falls silent is noticed by looking again each second.
    if (ready == 0 && waker_ && !waker_->ticking.exchange(true)) {
        std::weak_ptr<Waker> weak = waker_;
        scheduler_.after(std::chrono::seconds(1), [weak] {
            if (auto w = weak.lock()) {
                w->ticking = false;
                w->wake();
            }
        });
    }
    return ready;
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
