/*
 * Keeps one entry per engine file record, keyed by the record pointer and listed in first-seen
 * order, built from file-list and transferring events on the event thread. snapshot, called from
 * the main thread, re-reads each record's live byte count and sums the files that are neither
 * skipped nor placeholders into BatchTotals. It also adds elapsed time, the route and a rate
 * estimate. markComplete settles every entry as done after a successful end. One mutex guards the
 * entries and the flags shared by both threads.
 */
#include "TransferMonitor.h"

#include <algorithm>

#include "ostrel/StringUtil.h"
#include "TransferTap.h"

using Ostrel::TransferTask;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

TransferMonitor::TransferMonitor(const TransferTap& tap) : tap_(tap) {}

// Adds an entry on first sight and refreshes it from the record on every call; transferred only
// grows and is capped at the size, so a count read mid-update never moves progress backwards.
TransferMonitor::Entry& TransferMonitor::entryFor(const TransferTask::FileState* record)
{
    auto it = entries_.find(record);
    if (it == entries_.end()) {
        order_.push_back(record);
        it = entries_.emplace(record, Entry()).first;
    }
    Entry& e = it->second;
    e.name = Ostrel::toUtf8(record->name);
    e.path = Ostrel::toUtf8(record->path);
    e.size = record->size;
    e.skip = record->skip;
    e.placeholder = isFolderPlaceholder(e.name, e.size);
    e.transferred = std::max(e.transferred, std::min(record->transferredNow(), record->size));
    return e;
}

TransferMonitor::Notice TransferMonitor::onEvent(int state, int detail, const void* data)
{
    Notice notice;
    std::lock_guard<std::mutex> lock(mutex_);
    // The file-list event carries a vector of record pointers; null ones are skipped, and any
    // list, even an empty one, marks the batch as listed.
    if (state == TransferTask::STATE_PREPARING && detail == TransferTask::PREPARING_UPDATED_FILE_LIST && data) {
        for (const auto* record : *static_cast<const std::vector<TransferTask::FileState*>*>(data))
            if (record)
                entryFor(record);
        listed_ = true;
        return notice;
    }
    if (state != TransferTask::STATE_TRANSFERRING || !data)
        return notice;
    const auto* record = static_cast<const TransferTask::FileState*>(data);
    Entry& e = entryFor(record);
    listed_ = true;
    // The first transferring event of any kind starts the elapsed clock.
    if (!moving_) {
        moving_ = true;
        firstByte_ = Clock::now();
    }
    switch (detail) {
    case TransferTask::TRANSFERRING_ACTIVE:
    // Route events only change the route and give no notice.
    case TransferTask::TRANSFERRING_PASSIVE: route_ = "direct"; break;
    case TransferTask::TRANSFERRING_SERVER: route_ = "relay"; break;
    case TransferTask::TRANSFERRING_START_NEW_FILE:
        notice.kind = Notice::FileStarted;
        // The offset is filled only when the tap knows where the file began; otherwise it stays 0.
        tap_.firstOffset(record, notice.offset);
        break;
    case TransferTask::TRANSFERRING_END_FILE:
        // Reported once per file, even if the end event comes again.
        if (!e.done) {
            e.done = true;
            e.transferred = e.size;
            notice.kind = Notice::FileDone;
        }
        break;
    default: break;
    }
    // Placeholders for empty folders never produce a notice, though their entries are still kept.
    if (e.placeholder)
        notice.kind = Notice::None;
    notice.name = e.name;
    notice.path = e.path;
    notice.size = e.size;
    return notice;
}

void TransferMonitor::markComplete(const std::string& route, int encrypted)
{
    encrypted_ = encrypted;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& kv : entries_) {
        kv.second.done = true;
        kv.second.transferred = kv.second.size;
    }
    // An empty route leaves the route already learned from events.
    if (!route.empty())
        route_ = route;
    finished_ = true;
    finishedAt_ = Clock::now();
}

TransferMonitor::Snapshot TransferMonitor::snapshot()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return snapshotLocked();
}

TransferMonitor::Snapshot TransferMonitor::snapshotLocked()
{
    Snapshot s;
    s.listed = listed_;
    s.moving = moving_;
    s.route = route_;
    s.encrypted = encrypted_;
    BatchTotals& t = s.totals;
    for (const auto* record : order_) {
        // Every record in order_ already has an entry, so operator[] here only finds and never
        // inserts.
        Entry& e = entries_[record];
        // Channels move a file's bytes between events; the record's count is safe to read from here.
        e.transferred = std::max(e.transferred, std::min(record->transferredNow(), e.size));
        // Skipped files and folder placeholders stay out of every total and file count.
        if (e.skip || e.placeholder)
            continue;
        uint64_t offset = 0;
        const bool started = tap_.firstOffset(record, offset);
        t.addFile(e.size, e.transferred, started, offset, e.done);
    }
    s.files = t.files;
    s.filesDone = t.filesDone;
    s.totalBytes = t.totalBytes;
    s.doneBytes = t.doneBytes;
    s.movedBytes = t.movedBytes;
    s.resumedBytes = t.resumedBytes;
    // After the finish, time stops at finishedAt_, so elapsed and the final rate stay fixed across
    // snapshots.
    const Clock::time_point now = finished_ ? finishedAt_ : Clock::now();
    if (moving_)
        s.elapsed = seconds(now - firstByte_);
    if (!finished_) {
        if (moving_) {
            // Each snapshot taken while bytes move feeds the estimator, so calling snapshot is
            // also what samples the rate.
            const RateEstimator::Estimate e = estimator_.update(now, t.movedBytes, t.remaining());
            s.rate = e.rate;
            s.eta = e.timeLeft;
        }
    } else if (s.elapsed > 0) {
        // At the end the rate is the run's average: 50000000 bytes moved in 10 s give 5000000
        // bytes per second.
        s.rate = static_cast<double>(s.movedBytes) / s.elapsed;
    }
    return s;
}

bool TransferMonitor::isFolderPlaceholder(const std::string& name, uint64_t size)
{
    const size_t slash = name.rfind('/');
    // True only for a zero-size file whose last path part is exactly ".empty": "a/.empty" matches,
    // "a/x.empty" does not, and a name with no slash is compared whole.
    return size == 0 && name.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, ".empty") == 0;
}
