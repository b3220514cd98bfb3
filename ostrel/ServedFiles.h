#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ostrel/Transfer.h"
#include "ostrel/TransferFileInfo.h"

namespace Ostrel {

// The files this process offers to peers through its embedded server, by the path of their transfer
// URL, and the wait for a batch of them to move. Channels register and drop files; the server's
// connection threads look them up and report their progress with notify().
class ServedFiles {
public:
    using InfoPtr = std::shared_ptr<TransferFileInfo>;

    static ServedFiles& instance();

    void addSend(const std::string& url, unsigned long offset, unsigned long size, const Transfer::ReadFunction& read,
                 const Transfer::ProgressFunction& progress, const std::atomic<bool>* cancel);
    void addRecv(const std::string& url, unsigned long offset, unsigned long size, const Transfer::WriteFunction& write,
                 const Transfer::ProgressFunction& progress, const std::atomic<bool>* cancel);
    // Drops registrations without waiting; their callbacks never run again once this returns.
    void remove(const std::list<std::string>& urls);
    // Waits until the files of urls moved completely, or stalled, then drops their registrations.
    bool waitComplete(const std::list<std::string>& urls);

    // Runs `use` with the entry for a request path (null when none), the table locked, so a request
    // claims a file before a removal can take it away.
    void withEntry(const std::string& path, const std::function<void(const InfoPtr&)>& use);
    // Wakes waitComplete after a request began or ended.
    void notify();

private:
    ServedFiles() = default;
    InfoPtr registration(const std::string& url);

    std::mutex tableMutex_;
    std::map<std::string, InfoPtr> table_;
    std::mutex completionMutex_;
    std::condition_variable completion_;
};

}  // namespace Ostrel
