#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "service/ApiTypes.h"
#include "service/KeyRecord.h"
#include "service/PushStore.h"

namespace Service {

class FileServer;
class PushHub;
class RateLimiter;
class Relay;

// Transfer keys ("key/create", "key/update", "key/search", "key/delete") and pushing a key to a
// device ("key/push", "key/push/query", "key/push/reply").
class KeyApi {
public:
    KeyApi(ServiceContext& context, PushHub& push, RateLimiter& limiter, Relay& relay, FileServer& files)
        : ctx_(context), push_(push), limiter_(limiter), relay_(relay), files_(files), pushes_(context)
    {
    }
    void addEndpoints(std::vector<Endpoint>& table);

    // Removes expired keys and their relayed files; returns how many went.
    int sweep();

private:
    Response create(const ApiCall& call);
    Response update(const ApiCall& call);
    Response search(const ApiCall& call);
    Response remove(const ApiCall& call);
    Response pushKey(const ApiCall& call);
    Response queryPush(const ApiCall& call);
    Response replyPush(const ApiCall& call);

    // Seconds the caller must wait before looking up keys again (0: none).
    int lookupWait(const ApiCall& call);
    // A key the caller may not use: counted like an unknown key, answered the same way.
    Response miss(const ApiCall& call, const std::string& why);
    Response registerKey(const ApiCall& call, const std::string& existing);
    std::string newKey();
    // A live, incomplete upload key of `owner` for exactly these files (their times included), which
    // a new registration of them continues.
    bool resumableUpload(const std::string& owner, const std::vector<KeyRecord::File>& files, KeyRecord& out);
    // Whether an update of upload key `record` registers the very files it holds (times included).
    static bool sameUpload(const KeyRecord& record, const std::string& mode, const std::vector<KeyRecord::File>& files);

    ServiceContext& ctx_;
    PushHub& push_;
    RateLimiter& limiter_;
    Relay& relay_;
    FileServer& files_;
    PushStore pushes_;
    // Devices that found a key through key/search (the counted lookup): they may ask for its details
    // too. Keys map to their finders; bounded, forgotten with the key.
    std::mutex findersMutex_;
    std::map<std::string, std::set<std::string>> finders_;
    size_t finderCount_ = 0;
    void found(const std::string& key, const std::string& deviceId);
    bool hasFound(const std::string& key, const std::string& deviceId);
    void forgetFinders(const std::string& key);
};

}  // namespace Service
