#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "service/KeyRecord.h"
#include "service/LiveKeys.h"
#include "service/RelayActivity.h"
#include "service/ServiceContext.h"

namespace Service {

class PushHub;

// The relay file server: senders PUT the files of upload and hybrid keys (resuming with
// Content-Range), receivers GET them (with Range), while they arrive or later. Bytes are streamed
// to and from files under DATA/relay/TOKEN/, never beyond the size the key announced. Only the
// sending device holds the write secret of a key's files, and a complete file is never written
// again. The key's web link page and its browser downloads are LinkPages'.
class Relay {
public:
    Relay(ServiceContext& context, PushHub& push);

    void setChangedCallback(std::function<void()> callback) { changed_ = std::move(callback); }

    std::string directory(const std::string& relayToken) const;
    uint64_t storedSize(const KeyRecord& key, size_t index) const;
    bool complete(const KeyRecord& key) const;
    void removeFiles(const std::string& relayToken) const;
    // Whether `bytes` more relayed bytes announced by `who` can be taken: 0, or 507 with the reason
    // (the disk, less its reserve and what live uploads still need, or the quota of the device, its
    // user or its source address). `replacing` is a key whose announced files no longer count.
    int admit(const LiveKeys::Holder& who, uint64_t bytes, const std::string& replacing, std::string& why) const;
    // Live keys and the space their uploads reserve.
    LiveKeys& liveKeys() const { return live_; }
    // Fills liveKeys() from the stored keys (at start).
    void loadLiveKeys() const;
    // Uploads whose sender sent nothing for the abandon time stop reserving space.
    void releaseAbandoned() const;
    // An upload of the key's files ended: what they still need is measured again.
    void uploadClosed(const std::string& relayToken) const;
    // The secret that the sender's upload URLs carry (made on first use).
    std::string writeToken(const KeyRecord& key) const;
    // The secret of one receiving device's download URLs (made on first use).
    std::string readToken(const KeyRecord& key, const std::string& deviceId) const;
    // Whether that device's download URLs served a whole answer.
    bool fetchedBy(const KeyRecord& key, const std::string& deviceId) const;
    bool writeTokenOk(const KeyRecord& key, const std::string& candidate) const;

    // The sender reported on the key; with bytes arriving, this keeps an upload alive.
    void senderSeen(const KeyRecord& key) const;
    // Not complete, no upload open and the sender silent for the abandon time.
    bool abandoned(const KeyRecord& key) const;
    // When abandoned() may turn true if nothing happens meanwhile.
    std::chrono::steady_clock::time_point abandonDeadline(const KeyRecord& key) const;

    // PUT /relay/v1/TOKEN/INDEX: a sink, or null with the refusal filled in.
    std::unique_ptr<UploadSink> openPut(const Request& request, Response& refusal);
    // GET /relay/v1/TOKEN/INDEX
    Response get(const Request& request);

    void notifyChanged() const
    {
        if (changed_)
            changed_();
    }

    // An upload of the key is in progress.
    bool uploading(const KeyRecord& key) const;
    // The sender said it cancelled or failed, and has not reported again since.
    bool senderGaveUp(const KeyRecord& key) const;
    // The sender reported `state`: after "cancel" or "fail" answers waiting for its bytes end, after
    // anything else they go on.
    void senderEnded(const KeyRecord& key, const std::string& state) const;
    // "cancel" or "fail" when the sender's last report said so (on whichever instance), else "".
    std::string senderEndState(const KeyRecord& key) const;

    // Hears of uploads on other instances sharing the database (once the store is open).
    void attach();
    // Tells the other instances about an upload's progress ("p INDEX STORED"), its opening ("o")
    // or closing ("c"), the sender's end ("e STATE") or report ("s"), or the files' removal ("x").
    void announce(const std::string& relayToken, const std::string& event) const;

private:
    std::shared_ptr<RelayActivity> activity(const std::string& relayToken) const;
    static bool openAnywhere(const RelayActivity& a);
    void heard(const std::string& payload);
    int64_t lastActivity(const KeyRecord& key, const RelayActivity& a) const;
    Response serveFile(const Request& request, const KeyRecord& key, size_t index);

    ServiceContext& ctx_;
    PushHub& push_;
    std::function<void()> changed_;
    const int64_t started_ = ServiceContext::now();
    const std::string instance_;  // tells this instance's own announcements apart
    mutable std::mutex activityMutex_;
    mutable std::map<std::string, std::shared_ptr<RelayActivity>> activity_;
    mutable LiveKeys live_;
};

// Splits "/prefix/TOKEN/INDEX..." after the prefix; false when it is not that shape.
bool splitTokenIndex(const std::string& rest, std::string& token, size_t& index, std::string& tail);

}  // namespace Service
