/*
 * Keeps the table of files the embedded server currently serves, keyed by the path part of each
 * url and shared with its connection threads. A channel registers a file with addSend or addRecv,
 * then blocks in waitComplete, which wakes on notify or every 250 ms, watches the summed positions
 * for progress, and on return unregisters the urls through remove. Each entry is a shared
 * TransferFileInfo guarded by its own mutex, so a thread still holding one after removal finds it
 * marked removed with its callbacks gone.
 */
#include "ostrel/ServedFiles.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "common/TransferUrl.h"

namespace Ostrel {

namespace {

// A served batch is given up once no byte of it moved for this long: 16 seconds, one more for every
// 200 files, since a receiver opens each file with a request of its own.
constexpr long kStallSeconds = 16;
// For 1000 urls the stall period is 16 + 1000 / 200 = 21 seconds; below 200 urls it stays 16.
constexpr size_t kFilesPerExtraStallSecond = 200;

void fill(TransferFileInfo& info, const std::string& url, unsigned long offset, unsigned long size,
          const Transfer::ProgressFunction& progress, const std::atomic<bool>* cancel)
{
    info.url = url;
    info.offset = offset;
    info.size = size;
    info.position = offset;
    info.progress = progress;
    info.cancel = cancel;
    info.reached = offset;
    info.owner = nullptr;
    // Nothing left to move: the peer settles such a file without a request (an empty file, though, is
    // still fetched).
    info.complete = size > 0 && offset >= size;
    // done mirrors complete, so such a file is already done when registered; for example offset
    // 100 of size 100 is complete, while an empty file (offset 0, size 0) is not.
    info.done = info.complete.load();
    info.removed = false;
}

}  // namespace

ServedFiles& ServedFiles::instance()
{
    static ServedFiles files;
    return files;
}

ServedFiles::InfoPtr ServedFiles::registration(const std::string& url)
{
    const std::string path = TransferUrl::path(url);
    std::lock_guard<std::mutex> lock(tableMutex_);
    // operator[] inserts an empty slot for a new path, so registering the same path again reuses
    // and refills the existing entry.
    InfoPtr& slot = table_[path];
    if (!slot)
        slot = std::make_shared<TransferFileInfo>();
    return slot;
}

// The callback runs with the table lock held, so it must not call a method that takes tableMutex_;
// a path not in the table gives it a null pointer.
void ServedFiles::withEntry(const std::string& path, const std::function<void(const InfoPtr&)>& use)
{
    std::lock_guard<std::mutex> lock(tableMutex_);
    auto it = table_.find(path);
    use(it == table_.end() ? InfoPtr() : it->second);
}

void ServedFiles::notify()
{
    // Waiters in waitComplete also wake every 250 ms on their own, so a missed notify only delays
    // them.
    std::lock_guard<std::mutex> lock(completionMutex_);
    completion_.notify_all();
}

void ServedFiles::addSend(const std::string& url, unsigned long offset, unsigned long size,
                          const Transfer::ReadFunction& read, const Transfer::ProgressFunction& progress,
                          const std::atomic<bool>* cancel)
{
    InfoPtr info = registration(url);
    // fill runs under the entry's mutex so a connection thread holding the entry sees either the
    // old registration or the new one.
    std::lock_guard<std::mutex> lock(info->mutex);
    fill(*info, url, offset, size, progress, cancel);
    info->read = read;
}

void ServedFiles::addRecv(const std::string& url, unsigned long offset, unsigned long size,
                          const Transfer::WriteFunction& write, const Transfer::ProgressFunction& progress,
                          const std::atomic<bool>* cancel)
{
    InfoPtr info = registration(url);
    std::lock_guard<std::mutex> lock(info->mutex);
    fill(*info, url, offset, size, progress, cancel);
    info->write = write;
}

void ServedFiles::remove(const std::list<std::string>& urls)
{
    // Entries are taken out of the table first under tableMutex_, and emptied afterwards under
    // their own mutexes, so the two locks are never held together.
    std::vector<InfoPtr> removed;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        for (const std::string& url : urls) {
            auto it = table_.find(TransferUrl::path(url));
            if (it != table_.end()) {
                removed.push_back(it->second);
                table_.erase(it);
            }
        }
    }
    for (const InfoPtr& info : removed) {
        // The callbacks are swapped into these locals and destroyed at the end of each loop pass,
        // after the entry lock is released.
        Transfer::ReadFunction read;
        Transfer::WriteFunction write;
        Transfer::ProgressFunction progress;
        {
            // From here on no connection thread calls into the registering channel.
            std::lock_guard<std::mutex> lock(info->mutex);
            info->removed = true;
            read.swap(info->read);
            write.swap(info->write);
            progress.swap(info->progress);
            info->cancel = nullptr;
        }
    }
}

bool ServedFiles::waitComplete(const std::list<std::string>& urls)
{
    using Clock = std::chrono::steady_clock;
    std::vector<InfoPtr> infos;
    {
        std::lock_guard<std::mutex> lock(tableMutex_);
        for (const std::string& url : urls) {
            auto it = table_.find(TransferUrl::path(url));
            // Urls that map to one path are waited on once; unregistered urls are skipped, and
            // with none registered the call returns false at once.
            if (it != table_.end() && std::find(infos.begin(), infos.end(), it->second) == infos.end())
                infos.push_back(it->second);
        }
    }
    if (infos.empty())
        return false;

    auto allDone = [&] {
        return std::all_of(infos.begin(), infos.end(), [](const InfoPtr& i) { return i->done.load(); });
    };
    // The wait also ends when isCancelled holds for every entry, each judged under its own mutex.
    auto allCancelled = [&] {
        return std::all_of(infos.begin(), infos.end(), [](const InfoPtr& i) {
            std::lock_guard<std::mutex> lock(i->mutex);
            return i->isCancelled();
        });
    };
    // Progress is the sum of positions across all files, so movement in any one of them resets the
    // stall clock.
    auto moved = [&] {
        uint64_t sum = 0;
        for (const InfoPtr& i : infos)
            sum += i->position.load();
        return sum;
    };

    // Gives up once no byte of these files moved for a whole stall period.
    const auto stall = std::chrono::seconds(kStallSeconds + static_cast<long>(urls.size() / kFilesPerExtraStallSecond));
    uint64_t lastSum = moved();
    auto lastChange = Clock::now();
    while (!allDone() && !allCancelled()) {
        {
            std::unique_lock<std::mutex> lock(completionMutex_);
            completion_.wait_for(lock, std::chrono::milliseconds(250));
        }
        const uint64_t sum = moved();
        if (sum != lastSum) {
            lastSum = sum;
            lastChange = Clock::now();
        } else if (Clock::now() - lastChange > stall) {
            break;
        }
    }

    // Only an unbroken delivery to the end counts; positions reached by stray or broken requests do not.
    const bool complete = std::all_of(infos.begin(), infos.end(), [](const InfoPtr& i) { return i->complete.load(); });
    // Every url is unregistered whether the wait ended done, cancelled or stalled; withEntry then
    // gives null for its path.
    remove(urls);
    return complete;
}

}  // namespace Ostrel
