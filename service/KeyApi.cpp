#include "service/KeyApi.h"

#include <set>

#include "common/Base64.h"
#include "common/TransferMode.h"
#include "service/Crypto.h"
#include "service/FileServer.h"
#include "service/Pictures.h"
#include "service/PushHub.h"
#include "service/RateLimiter.h"
#include "service/Relay.h"

namespace Service {

namespace {

constexpr size_t kMaxFiles = 20000;
// How long an expired key is remembered as expired, so that someone typing it late is told so.
constexpr int64_t kExpiredKeyMemory = 86400;
// The mode of a key that has run out: its files and secrets are gone, only the number is kept.
const char* const kExpiredMode = "expired";

std::string str(const Json::Value& body, const char* name)
{
    const Json::Value& v = body[name];
    return v.isString() ? v.asString() : std::string();
}

// Keys never contain "/"; the rest of a push path holds the key and then the device id.
std::string firstPart(const std::string& rest, std::string* second = nullptr)
{
    const size_t slash = rest.find('/');
    if (second)
        *second = slash == std::string::npos ? "" : rest.substr(slash + 1);
    return canonicalKey(rest.substr(0, slash));
}

}  // namespace

void KeyApi::addEndpoints(std::vector<Endpoint>& t)
{
    auto bind = [this](Response (KeyApi::*fn)(const ApiCall&)) {
        return [this, fn](const ApiCall& call) { return (this->*fn)(call); };
    };
    t.push_back({"key/create", AuthLevel::Device, bind(&KeyApi::create)});
    t.push_back({"key/update/", AuthLevel::Device, bind(&KeyApi::update)});
    t.push_back({"key/search/", AuthLevel::Device, bind(&KeyApi::search)});
    t.push_back({"key/delete/", AuthLevel::Device, bind(&KeyApi::remove)});
    t.push_back({"key/push/query/", AuthLevel::Device, bind(&KeyApi::queryPush)});
    t.push_back({"key/push/reply/", AuthLevel::Device, bind(&KeyApi::replyPush)});
    t.push_back({"key/push/", AuthLevel::Device, bind(&KeyApi::pushKey)});
}

void KeyApi::found(const std::string& key, const std::string& deviceId)
{
    std::lock_guard<std::mutex> lock(findersMutex_);
    if (finderCount_ > 200000) {  // bounded memory: an honest finder that is forgotten searches again
        finders_.clear();
        finderCount_ = 0;
    }
    finderCount_ += finders_[key].insert(deviceId).second ? 1 : 0;
}

bool KeyApi::hasFound(const std::string& key, const std::string& deviceId)
{
    std::lock_guard<std::mutex> lock(findersMutex_);
    auto it = finders_.find(key);
    return it != finders_.end() && it->second.count(deviceId) > 0;
}

void KeyApi::forgetFinders(const std::string& key)
{
    std::lock_guard<std::mutex> lock(findersMutex_);
    auto it = finders_.find(key);
    if (it == finders_.end())
        return;
    finderCount_ -= std::min(finderCount_, it->second.size());
    finders_.erase(it);
}

int KeyApi::lookupWait(const ApiCall& call)
{
    return limiter_.blockedFor(call.caller.deviceId, call.request.peerAddress);
}

Response KeyApi::miss(const ApiCall& call, const std::string& why)
{
    limiter_.failure(call.caller.deviceId, call.request.peerAddress);
    return errorAnswer(404, why);
}

std::string KeyApi::newKey()
{
    const int64_t now = ServiceContext::now();
    for (int attempt = 0; attempt < 200; ++attempt) {
        const std::string key = Crypto::randomDigits(6);
        // An expired key that the sweeper has not reached yet frees its number now.
        const auto rows = ctx_.store.query("SELECT expires, relay_token FROM keys WHERE key=?", {key});
        if (!rows.empty()) {
            if (rows[0][0].asInt() > now)
                continue;
            relay_.removeFiles(rows[0][1].str());
            ctx_.store.exec("DELETE FROM keys WHERE key=?", {key});
            pushes_.dropKey(key);
            forgetFinders(key);
            relay_.liveKeys().remove(key);
            files_.forget(key);
        }
        return key;
    }
    return "";
}

Response KeyApi::registerKey(const ApiCall& call, const std::string& existing)
{
    std::string mode = str(call.body, "mode");
    if (mode.empty())
        mode = "direct";
    if (TransferMode::fromWord(mode) == TransferMode::MODE_NONE)
        return errorAnswer(400, "unknown mode");
    const Json::Value& list = call.body["file"];
    if (!list.isArray() || list.empty() || list.size() > kMaxFiles)
        return errorAnswer(400, "file list missing");
    std::vector<KeyRecord::File> files;
    for (const auto& f : list) {
        if (!f.isObject() || !f["name"].isString() || f["name"].asString().empty() ||
            f["name"].asString().size() > 4096 || !f["size"].isUInt64() || f["size"].asUInt64() > (1ULL << 50))
            return errorAnswer(400, "bad file entry");
        const Json::Value& time = f["time"];
        files.push_back(
            {f["name"].asString(), f["size"].asUInt64(), time.isInt64() && time.asInt64() > 0 ? time.asInt64() : 0});
    }
    int64_t now = ServiceContext::now();
    int64_t ttl = ctx_.options.keyTtl;
    if (mode == "upload") {
        ttl = ctx_.options.uploadKeyTtl;
        const Json::Value& timeout = call.body["timeout"];
        if (timeout.isInt64() && timeout.asInt64() > 0)
            ttl = std::min<int64_t>(timeout.asInt64(), ctx_.options.maxUploadKeyTtl);
    }
    LiveKeys& live = relay_.liveKeys();
    const LiveKeys::Holder holder{call.caller.deviceId, call.caller.userId, call.request.peerAddress};
    KeyRecord record;
    // The same device uploading the same files (names, sizes and times) again while its earlier
    // upload of them is live and incomplete continues that upload: same key, and the bytes already
    // on the relay are not sent twice.
    const bool resumed = existing.empty() && mode == "upload" && resumableUpload(call.caller.deviceId, files, record);
    if (existing.empty() && !resumed) {
        if (ctx_.options.liveKeysPerDevice > 0 && live.keysOf(holder.owner) >= ctx_.options.liveKeysPerDevice)
            return limitAnswer(ctx_.options.keyTtl, "too many live keys on this device");
        if (ctx_.options.liveKeysPerAddress > 0 && live.keysFrom(holder.address) >= ctx_.options.liveKeysPerAddress)
            return limitAnswer(ctx_.options.keyTtl, "too many live keys from this address");
        if (const int wait = ctx_.bounds.keyCreate(holder.address))
            return limitAnswer(wait, "too many new keys from this address");
    }
    if (mode != "direct" && !resumed) {
        uint64_t total = 0;
        for (const auto& f : files)
            total += f.size;  // each at most 2^50, at most 20000 of them: no overflow
        std::string why;
        if (const int refused = relay_.admit(holder, total, existing, why))
            return errorAnswer(refused, why);
    }
    if (resumed) {
        ttl = record.expires - record.created;
        now = record.created;
    } else if (existing.empty()) {
        record.linkToken = Crypto::randomHex(12);
        record.relayToken = Crypto::randomHex(16);
        record.thumbToken = Crypto::randomHex(16);
        // Another instance (or request) may take the same free number at the same moment: the
        // primary key decides, and the loser draws again.
        for (int attempt = 0;; ++attempt) {
            record.key = newKey();
            if (record.key.empty())
                return errorAnswer(503, "no free key");
            if (ctx_.store.exec("INSERT INTO keys(key, owner, mode, files, created, expires, link_token, relay_token, "
                                "region, thumb_token) VALUES(?,?,?,?,?,?,?,?,?,?)",
                                {record.key, call.caller.deviceId, mode, KeyRecord::filesToJson(files), now, now + ttl,
                                 record.linkToken, record.relayToken, str(call.body, "region"), record.thumbToken}))
                break;
            if (!Store::conflict() || attempt >= 20)
                return errorAnswer(500, "storage");
        }
    } else {
        if (!KeyRecord::loadLive(ctx_.store, existing, now, record) || record.owner != call.caller.deviceId ||
            record.mode == "link_sharing")
            return miss(call, "no such key");
        if (sameUpload(record, mode, files)) {
            // The owner uploads the very files of the key again (a paused or broken share taken
            // up): what the relay holds of them stays, and the upload goes on from there.
            ctx_.store.exec("UPDATE keys SET created=?, expires=? WHERE key=?", {now, now + ttl, record.key});
        } else {
            // New contents: the old relayed bytes and sessions no longer apply.
            relay_.removeFiles(record.relayToken);
            files_.forget(record.key);
            record.relayToken = Crypto::randomHex(16);
            ctx_.store.exec(
                "UPDATE keys SET mode=?, files=?, created=?, expires=?, relay_token=?, finished=0 "
                "WHERE key=?",
                {mode, KeyRecord::filesToJson(files), now, now + ttl, record.relayToken, record.key});
        }
    }
    LiveKeys::Entry entry;
    entry.owner = holder.owner;
    entry.user = holder.user;
    entry.address = holder.address;
    entry.created = now;
    if (mode != "direct") {
        entry.relayToken = record.relayToken;
        for (const auto& f : files)
            entry.sizes.push_back(f.size);
    }
    live.put(record.key, std::move(entry));
    const std::string base = ctx_.baseUrl(call.request);
    Json::Value v(Json::objectValue);
    v["key"] = record.key;
    v["mode"] = mode;
    v["server"] = base + "/file/v1/";
    v["link"] = base + "/link/" + record.linkToken;
    v["created_time"] = Json::Int64(now);
    v["expires_time"] = Json::Int64(now + ttl);
    v["thumbnail_url"] = base + "/picture/v1/upload/key/" + record.thumbToken;
    return jsonAnswer(200, v);
}

Response KeyApi::create(const ApiCall& call) { return registerKey(call, ""); }

bool KeyApi::resumableUpload(const std::string& owner, const std::vector<KeyRecord::File>& files, KeyRecord& out)
{
    const int64_t now = ServiceContext::now();
    const auto rows = ctx_.store.query(
        "SELECT key FROM keys WHERE owner=? AND mode='upload' AND files=? AND expires>? ORDER BY created DESC",
        {owner, KeyRecord::filesToJson(files), now});
    for (const Row& row : rows) {
        KeyRecord candidate;
        // Without times the files cannot be told from others of the same names and sizes.
        bool timed = true;
        for (const auto& f : files)
            timed = timed && (f.time > 0 || f.size == 0);
        if (!timed)
            return false;
        if (KeyRecord::loadLive(ctx_.store, row[0].str(), now, candidate) && !relay_.complete(candidate) &&
            candidate.downloads == 0) {
            out = candidate;
            return true;
        }
    }
    return false;
}

bool KeyApi::sameUpload(const KeyRecord& record, const std::string& mode, const std::vector<KeyRecord::File>& files)
{
    if (mode != "upload" || record.mode != "upload" || record.files.size() != files.size())
        return false;
    for (size_t i = 0; i < files.size(); ++i) {
        const KeyRecord::File &a = record.files[i], &b = files[i];
        // Without a time a file cannot be told from another of the same name and size.
        if (a.name != b.name || a.size != b.size || a.time != b.time || (b.time <= 0 && b.size > 0))
            return false;
    }
    return true;
}

Response KeyApi::update(const ApiCall& call)
{
    if (const int wait = lookupWait(call))
        return limitAnswer(wait, "too many unknown keys");
    const std::string key = firstPart(call.rest);
    if (key.empty())
        return miss(call, "no such key");
    return registerKey(call, key);
}

Response KeyApi::search(const ApiCall& call)
{
    if (const int wait = lookupWait(call))
        return limitAnswer(wait, "too many unknown keys");
    const std::string key = firstPart(call.rest);
    KeyRecord record;
    if (key.empty() || !KeyRecord::loadLive(ctx_.store, key, ServiceContext::now(), record)) {
        // Still a miss for the lookup limit, but one that tells a late receiver what happened.
        if (!key.empty() && !ctx_.store.query("SELECT 1 FROM keys WHERE key=?", {key}).empty()) {
            limiter_.failure(call.caller.deviceId, call.request.peerAddress);
            return errorAnswer(410, "key expired");
        }
        return miss(call, "no such key");
    }
    if (record.mode == "direct" && record.finished)
        return miss(call, "no such key");
    Json::Value v(Json::objectValue);
    v["key"] = record.key;
    v["expires_time"] = Json::Int64(record.expires);
    v["created_time"] = Json::Int64(record.created);
    if (record.mode == "link_sharing") {
        // The partner's files: the client registers with the partner using this authorization.
        const std::string authz = Crypto::randomHex(16);
        ctx_.store.exec("INSERT INTO partner_auth(authz_key, device_id, created) VALUES(?,?,?)",
                        {authz, call.caller.deviceId, ServiceContext::now()});
        v["is_link_sharing"] = true;
        v["authz_key"] = authz;
        v["device_id"] = record.owner;
        v["terms_url"] = ctx_.partnerBaseUrl() + "/terms";
        return jsonAnswer(200, v);
    }
    found(record.key, call.caller.deviceId);
    const std::string base = ctx_.baseUrl(call.request);
    v["is_link_sharing"] = false;
    v["mode"] = record.mode;
    v["server"] = base + "/file/v1/";
    v["device_id"] = record.owner;
    v["link"] = base + "/link/" + record.linkToken;
    v["file_number"] = static_cast<Json::UInt64>(record.files.size());
    v["file_size"] = Json::UInt64(record.totalSize());
    v["download_count"] = Json::Int64(record.downloads);
    return jsonAnswer(200, v);
}

Response KeyApi::remove(const ApiCall& call)
{
    if (const int wait = lookupWait(call))
        return limitAnswer(wait, "too many unknown keys");
    const std::string key = firstPart(call.rest);
    KeyRecord record;
    if (key.empty() || !KeyRecord::loadLive(ctx_.store, key, ServiceContext::now(), record) ||
        record.owner != call.caller.deviceId)
        return miss(call, "no such key");
    ctx_.store.exec("DELETE FROM keys WHERE key=?", {key});
    pushes_.dropKey(key);
    forgetFinders(key);
    relay_.liveKeys().remove(key);
    relay_.removeFiles(record.relayToken);
    files_.forget(key);
    return jsonAnswer(200, Json::Value(Json::objectValue));
}

Response KeyApi::pushKey(const ApiCall& call)
{
    if (const int wait = lookupWait(call))
        return limitAnswer(wait, "too many unknown keys");
    std::string target;
    const std::string key = firstPart(call.rest, &target);
    KeyRecord record;
    // Only the key's owner pushes it: anybody else's push would speak in the owner's name.
    if (key.empty() || !KeyRecord::loadLive(ctx_.store, key, ServiceContext::now(), record) ||
        record.mode == "link_sharing" || (record.mode == "direct" && record.finished) ||
        record.owner != call.caller.deviceId)
        return miss(call, "no such key");
    if (target.empty() || ctx_.store.query("SELECT 1 FROM devices WHERE device_id=?", {target}).empty())
        return errorAnswer(404, "no such device");
    const std::string thumbnail = str(call.body, "thumbnail");
    std::string decoded;
    if (!thumbnail.empty() && !Base64::decode(thumbnail, decoded))
        return errorAnswer(400, "thumbnail is not base64");
    if (decoded.size() > ctx_.options.maxPushThumbnail)
        return errorAnswer(413, "thumbnail larger than " + std::to_string(ctx_.options.maxPushThumbnail) + " bytes");
    if (const int wait = pushes_.admit(call.caller.deviceId, target))
        return limitAnswer(wait, "too many pushes");
    if (!pushes_.store(key, target, call.caller.deviceId, str(call.body, "comment"), decoded))
        return errorAnswer(507, "cannot store the push");
    push_.post(target, key, "recv_key", call.caller.deviceId);
    Json::Value v(Json::objectValue);
    v["received_device_id"] = target;
    v["key"] = key;
    return jsonAnswer(200, v);
}

Response KeyApi::queryPush(const ApiCall& call)
{
    if (const int wait = lookupWait(call))
        return limitAnswer(wait, "too many unknown keys");
    const std::string key = firstPart(call.rest);
    KeyRecord record;
    if (key.empty() || !KeyRecord::loadLive(ctx_.store, key, ServiceContext::now(), record) ||
        record.mode == "link_sharing")
        return miss(call, "no such key");
    // Only the owner, the devices the key was pushed to and those that found it through key/search
    // learn about it here; to anyone else a live key looks exactly like an unknown one.
    PushStore::Push pushed;
    const bool isTarget = pushes_.find(key, call.caller.deviceId, pushed);
    if (!isTarget && record.owner != call.caller.deviceId && !hasFound(key, call.caller.deviceId))
        return miss(call, "no such key");
    Json::Value v(Json::objectValue);
    v["key"] = record.key;
    v["expires_time"] = Json::Int64(record.expires);
    v["file_number"] = static_cast<Json::UInt64>(record.files.size());
    v["file_size"] = Json::UInt64(record.totalSize());
    v["comment"] = isTarget ? pushed.comment : "";
    v["thumbnail"] = isTarget ? pushed.thumbnail : "";
    v["sent_time"] = Json::Int64(isTarget ? pushed.sentTime : record.created);
    if (record.hasThumb)
        v["thumbnail_url"] =
            ctx_.baseUrl(call.request) + "/picture/v1/key/" + Pictures::readName(record.thumbToken) + ".jpg";
    Json::Value sender = ctx_.deviceObject(call.request, record.owner);
    v["device_id"] = record.owner;
    v["device_name"] = sender.isObject() ? sender["device_name"].asString() : "";
    v["profile_name"] = sender.isObject() ? sender["profile_name"].asString() : "";
    v["os_type"] = sender.isObject() ? sender["os_type"].asString() : "";
    return jsonAnswer(200, v);
}

Response KeyApi::replyPush(const ApiCall& call)
{
    const std::string key = firstPart(call.rest);
    const std::string status = str(call.body, "status");
    if (status != "accept" && status != "ignore")
        return errorAnswer(400, "status must be accept or ignore");
    if (const int wait = lookupWait(call))
        return limitAnswer(wait, "too many unknown keys");
    if (ctx_.store.execChanges("UPDATE pushes SET reply=? WHERE key=? AND target=?",
                               {status, key, call.caller.deviceId}) <= 0)
        return miss(call, "no such push");
    return jsonAnswer(200, Json::Value(Json::objectValue));
}

int KeyApi::sweep()
{
    const int64_t now = ServiceContext::now();
    const auto rows = ctx_.store.query(
        "SELECT key, relay_token, thumb_token, expires FROM keys WHERE expires<=? AND mode!=?", {now, kExpiredMode});
    int removed = 0;
    for (const Row& r : rows) {
        // Instances sharing the database sweep at the same time: the one whose claim changes the
        // row removes the files. A claimer that dies before the end leaves the row expired, so a
        // later sweep claims it again.
        if (ctx_.store.execChanges("UPDATE keys SET expires=expires-1 WHERE key=? AND expires=?",
                                   {r[0].str(), r[3].asInt()}) != 1)
            continue;
        ++removed;
        relay_.removeFiles(r[1].str());
        // The number stays on record for a while (its link too: the link page says it expired); a new
        // key may take the number over at any time.
        ctx_.store.exec(
            "UPDATE keys SET mode=?, files='[]', relay_token='', thumb_token='', link_sharing=0 "
            "WHERE key=? AND expires<=?",
            {kExpiredMode, r[0].str(), now});
        pushes_.dropKey(r[0].str());
        forgetFinders(r[0].str());
        relay_.liveKeys().remove(r[0].str());
        std::remove((ctx_.options.dataDir + "/pictures/key/" + Pictures::readName(r[2].str()) + ".jpg").c_str());
        files_.forget(r[0].str());
    }
    ctx_.store.exec("DELETE FROM keys WHERE mode=? AND expires<=?", {kExpiredMode, now - kExpiredKeyMemory});
    ctx_.store.exec("DELETE FROM tokens WHERE expires<=?", {ServiceContext::nowMillis()});
    ctx_.store.exec("DELETE FROM nearby WHERE expires<=?", {now});
    ctx_.store.exec("DELETE FROM partner_tokens WHERE expires<=?", {now});
    if (ctx_.store.shared()) {
        // Keys another instance swept or deleted no longer count against this instance's bounds.
        std::set<std::string> stored;
        for (const Row& r : ctx_.store.query("SELECT key FROM keys WHERE expires>?", {now}))
            stored.insert(r[0].str());
        for (const std::string& k : relay_.liveKeys().keys())
            if (!stored.count(k))
                relay_.liveKeys().remove(k);
    }
    limiter_.prune();
    relay_.releaseAbandoned();
    return removed;
}

}  // namespace Service
