#include "service/FileServer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "service/Crypto.h"
#include "service/Json.h"
#include "service/PushHub.h"
#include "service/RateLimiter.h"
#include "service/Relay.h"

namespace Service {

namespace {

using Clock = std::chrono::steady_clock;

// The active side of a direct round answers a moment after the passive side, so the files are
// registered on the passive side's server before the first request reaches it: a base for the
// reply's way and parsing plus a little per file. A request that still comes early gets 404 and
// is retried by the client.
constexpr auto kActiveDelayBase = std::chrono::microseconds(30000);
constexpr auto kActiveDelayPerFile = std::chrono::microseconds(10);
constexpr int kParallelNumber = 5;

Clock::time_point deadlineFor(int64_t expiresEpochSeconds)
{
    const int64_t left = expiresEpochSeconds - ServiceContext::now();
    return Clock::now() + std::chrono::seconds(left > 0 ? left : 0);
}

bool ended(const std::string& state) { return state == "cancel" || state == "fail" || state == "complete"; }

// The reason a side gives for failing is passed on to the other side as it is, so only short plain
// words are taken.
std::string plainWord(const Json::Value& v)
{
    if (!v.isString() || v.asString().size() > 32)
        return std::string();
    const std::string word = v.asString();
    for (char c : word)
        if (!((c >= 'a' && c <= 'z') || c == '_'))
            return std::string();
    return word;
}

// "fail", with the other side's reason when it gave one.
Response failAnswer(const std::string& reason, bool noRetry)
{
    Json::Value v(Json::objectValue);
    v["state"] = "fail";
    v["no_retry"] = noRetry;
    if (!reason.empty())
        v["reason"] = reason;
    return jsonAnswer(200, v);
}

}  // namespace

Response stateAnswer(const std::string& state, bool noRetry)
{
    Json::Value v(Json::objectValue);
    v["state"] = state;
    v["no_retry"] = noRetry;
    return jsonAnswer(200, v);
}

FileServer::FileServer(ServiceContext& context, PushHub& push, RateLimiter& limiter, Relay& relay)
    : ctx_(context), push_(push), limiter_(limiter), relay_(relay)
{
}

void FileServer::forget(const std::string& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (shared_ && ctx_.store.execChanges("DELETE FROM transfer_sessions WHERE key=?", {key}) > 0)
        ctx_.store.notify("trovanti_session", key);  // waiters on other instances end
    auto it = keys_.find(key);
    if (it == keys_.end())
        return;
    // Waiting reports of the old registration end with "cancel".
    KeyState& ks = *it->second;
    ks.removed = true;
    for (Pair* p : {&ks.main, &ks.direct})
        for (Side* s : {&p->sender, &p->receiver})
            if (s->present)
                s->state = "cancel";
    ks.relaySenderState = "cancel";
    keys_.erase(it);
    wakeLocked();
}

void FileServer::relayChanged()
{
    std::lock_guard<std::mutex> lock(mutex_);
    wakeLocked();
}

void FileServer::shutdown()
{
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    wakeLocked();
}

void FileServer::deliver(const std::shared_ptr<Reply>& reply, Outcome outcome)
{
    if (outcome.delay.count() <= 0) {
        reply->send(std::move(outcome.response));
        return;
    }
    auto response = std::make_shared<Response>(std::move(outcome.response));
    ctx_.scheduler.after(
        std::chrono::duration_cast<std::chrono::milliseconds>(outcome.delay) + std::chrono::milliseconds(1),
        [reply, response] { reply->send(std::move(*response)); });
}

Response FileServer::settle(const Request& request, const std::shared_ptr<KeyState>& hold, Step step,
                            std::function<Clock::time_point()> deadline, bool direct)
{
    wakeLocked();
    std::optional<Outcome> out = step(false);
    if (out && out->delay.count() <= 0)
        return std::move(out->response);
    if (!request.reply)
        return errorAnswer(503, "cannot wait");
    if (out) {
        deliver(request.reply, std::move(*out));
        return Response::deferred();
    }
    auto w = std::make_shared<Waiter>();
    w->hold = hold;
    w->direct = direct;
    w->step = std::move(step);
    w->deadline = std::move(deadline);
    w->reply = request.reply;
    waiters_.push_back(w);
    arm(w);
    return Response::deferred();
}

void FileServer::arm(const std::shared_ptr<Waiter>& w)
{
    std::weak_ptr<Waiter> weak = w;
    w->timer = ctx_.scheduler.at(w->deadline(), [this, weak] {
        if (auto alive = weak.lock())
            expired(alive);
    });
}

void FileServer::expired(const std::shared_ptr<Waiter>& w)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto run = [this, &w] {
        auto it = std::find(waiters_.begin(), waiters_.end(), w);
        if (it == waiters_.end())
            return;
        std::optional<Outcome> out = w->step(true);
        if (!out) {
            arm(w);
            return;
        }
        waiters_.erase(it);
        deliver(w->reply, std::move(*out));
        wakeLocked();
    };
    if (shared_ && w->direct)
        withSessions(w->hold->key, [&run](const std::shared_ptr<KeyState>&) { run(); });
    else
        run();
}

namespace {

// 44 characters of padded base64: a SHA-256.
bool isKeyHash(const std::string& text)
{
    if (text.size() != 44 || text[43] != '=')
        return false;
    return std::all_of(text.begin(), text.end() - 1,
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/'; });
}

}  // namespace

Response FileServer::report(const Request& request, bool sendSide)
{
    const Caller caller = ctx_.authenticate(request);
    if (!caller.ok)
        return refusedCaller(caller);
    Json::Value body;
    if (!JsonIo::parseObject(request.body, body))
        return errorAnswer(400, "malformed json");
    Report r;
    r.key = canonicalKey(body["key"].isString() ? body["key"].asString() : "");
    r.state = body["state"].isString() ? body["state"].asString() : "";
    r.direct = body["mode"].isString() && body["mode"].asString() == "direct";
    r.parallel = !body["parallel_transfer"].isBool() || body["parallel_transfer"].asBool();
    if (body["file"].isArray())
        for (const auto& f : body["file"]) {
            LocalFile lf;
            if (f.isObject()) {
                lf.size = f["size"].isUInt64() ? f["size"].asUInt64() : 0;
                lf.time = f["time"].isInt64() ? f["time"].asInt64() : 0;
            }
            r.files.push_back(lf);
        }
    if (body["black_list"].isArray())
        for (const auto& b : body["black_list"])
            if (b.isString())
                r.blackList.insert(b.asString());
    r.host = request.peerAddress;
    if (ctx_.options.trustDeviceIp && body["device_ip"].isString() && !body["device_ip"].asString().empty())
        r.host = body["device_ip"].asString();
    r.port = body["listen_port"].isInt() ? body["listen_port"].asInt() : 0;
    r.reason = plainWord(body["reason"]);
    if (r.port < 0 || r.port > 65535)
        r.port = 0;
    // A device whose server speaks TLS names its key, which the side fetching from it pins.
    if (body["tls_key"].isString() && isKeyHash(body["tls_key"].asString()))
        r.tlsKey = body["tls_key"].asString();
    static const std::set<std::string> kStates = {"query", "transfer", "complete", "cancel", "fail"};
    if (!kStates.count(r.state))
        return errorAnswer(400, "unknown state");

    if (limiter_.blocked(caller.deviceId, request.peerAddress))
        return errorAnswer(429, "too many unknown keys");
    KeyRecord key;
    if (r.key.empty() || !KeyRecord::loadLive(ctx_.store, r.key, ServiceContext::now(), key) ||
        key.mode == "link_sharing" || (sendSide && key.owner != caller.deviceId)) {
        limiter_.failure(caller.deviceId, request.peerAddress);
        return stateAnswer("wrong_key", true);
    }

    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_)
        return errorAnswer(503, "stopping");
    const bool directRoute = r.direct || key.mode == "direct";
    if (!directRoute) {
        // The relay's route keeps its state with the relay's files; only the waits live here.
        std::shared_ptr<KeyState>& slot = keys_[key.key];
        if (!slot || slot->removed) {
            slot = std::make_shared<KeyState>();
            slot->key = key.key;
        }
        const std::shared_ptr<KeyState> hold = slot;
        if (sendSide && !r.files.empty()) {
            hold->senderTimes.clear();
            for (const auto& f : r.files)
                hold->senderTimes.push_back(f.time);
        }
        return relayReport(lock, request, key, hold, r, caller, sendSide);
    }
    Response answer = errorAnswer(503, "database unavailable");
    // The sessions of the direct route may live in the database, where both sides' instances meet.
    withSessions(key.key, [&](const std::shared_ptr<KeyState>& hold) {  // `hold` keeps them while the report waits
        KeyState& ks = *hold;
        if (sendSide && !r.files.empty()) {
            ks.senderTimes.clear();
            for (const auto& f : r.files)
                ks.senderTimes.push_back(f.time);
        }
        answer = directReport(lock, request, key, hold, r.direct ? ks.direct : ks.main, r, caller, sendSide, r.direct);
    });
    return answer;
}

Json::Value FileServer::fileList(const KeyRecord& key, const KeyState& ks) const
{
    Json::Value list(Json::arrayValue);
    for (size_t i = 0; i < key.files.size(); ++i) {
        Json::Value f(Json::objectValue);
        f["name"] = key.files[i].name;
        f["size"] = Json::UInt64(key.files[i].size);
        f["time"] = Json::Int64(i < ks.senderTimes.size() ? ks.senderTimes[i] : 0);
        list.append(f);
    }
    return list;
}

void FileServer::assign(Pair& p)
{
    auto listed = [](const Side& by, const Side& target) {
        return target.port <= 0 || by.blackList.count(target.host + ":" + std::to_string(target.port)) ||
               by.blackList.count(target.host);
    };
    p.routeFailed = false;
    if (!listed(p.receiver, p.sender))
        p.senderPassive = true;
    else if (!listed(p.sender, p.receiver))
        p.senderPassive = false;  // the receiver could not reach the sender: turn the roles around
    else
        p.routeFailed = true;
    if (p.secret.empty() || p.secretReceiver != p.receiver.deviceId) {
        p.secret = Crypto::randomHex(16);
        p.secretReceiver = p.receiver.deviceId;
    }
    p.receiver.paired = p.receiver.paired || !p.routeFailed;
    ++p.epoch;
    p.sender.ready = p.receiver.ready = false;
}

Response FileServer::directAnswer(const KeyRecord& key, const KeyState& ks, const Pair& p, bool sendSide) const
{
    if (p.routeFailed)
        return stateAnswer("fail", true);
    const Side& passive = p.senderPassive ? p.sender : p.receiver;
    Json::Value v(Json::objectValue);
    v["state"] = "transfer";
    v["passive"] = sendSide == p.senderPassive;
    v["parallel_transfer"] = p.sender.parallel && p.receiver.parallel;
    v["parallel_number"] = kParallelNumber;
    v["no_retry"] = false;
    v["peer_device_id"] = sendSide ? p.receiver.deviceId : p.sender.deviceId;
    Json::Value files = fileList(key, ks);
    // A serving side that named its key is reached over TLS and pinned; one that did not (an older
    // client) over plain HTTP.
    const std::string base = (passive.tlsKey.empty() ? "http://" : "https://") + passive.host + ":" +
                             std::to_string(passive.port) + "/ostrel/" + p.secret + "/";
    if (!passive.tlsKey.empty())
        v["peer_tls_key"] = passive.tlsKey;
    for (Json::ArrayIndex i = 0; i < files.size(); ++i) {
        files[i]["url"] = base + std::to_string(i);
        uint64_t sent = i < p.receiver.files.size() ? p.receiver.files[i].size : 0;
        files[i]["sent"] = Json::UInt64(std::min<uint64_t>(sent, key.files[i].size));
    }
    v["file"] = files;
    return jsonAnswer(200, v);
}

Response FileServer::directReport(std::unique_lock<std::mutex>& lock, const Request& request, const KeyRecord& key,
                                  const std::shared_ptr<KeyState>& hold, Pair& p, const Report& r, const Caller& caller,
                                  bool sendSide, bool directSession)
{
    KeyState& ks = *hold;
    Side& me = sendSide ? p.sender : p.receiver;
    Side& other = sendSide ? p.receiver : p.sender;
    if (!sendSide && p.receiver.present && p.receiver.deviceId != caller.deviceId) {
        if (!ended(p.receiver.state) || p.receiver.state == "complete")
            return stateAnswer(key.finished ? "wrong_key" : "fail", true);  // another device has this key
        p.receiver = Side();  // the earlier receiver gave up; a new one may take over
    }
    if (!sendSide && key.finished && !(p.receiver.present && p.receiver.deviceId == caller.deviceId))
        return stateAnswer("wrong_key", true);

    if (r.state == "query") {
        Json::Value v(Json::objectValue);
        v["state"] = "query";
        v["peer_device_id"] = other.deviceId.empty() ? (sendSide ? "" : key.owner) : other.deviceId;
        v["file"] = fileList(key, ks);
        return jsonAnswer(200, v);
    }
    if (!sendSide && r.state != "transfer") {
        // Only the receiver this session was paired with ends it; "complete" only once it was given
        // the route. Anyone else's report changes nothing, except that a receiver that fails for a
        // reason before it ever joined (it cannot store the files) may tell a waiting sender why:
        // whoever holds the key could join and fail just as well.
        const bool mine = p.receiver.present && p.receiver.deviceId == caller.deviceId;
        const bool failsFirst = r.state == "fail" && !r.reason.empty() && !p.receiver.present && p.sender.present &&
                                p.sender.state == "transfer";
        if ((!mine && !failsFirst) || (r.state == "complete" && !p.receiver.paired))
            return stateAnswer(r.state);
    }
    me.present = true;
    me.deviceId = caller.deviceId;
    if (sendSide && r.state == "complete")
        return senderSent(request, key, hold, p, directSession);
    if (r.state != "transfer") {
        me.state = r.state;
        me.reason = r.state == "fail" ? r.reason : std::string();
        me.ready = false;
        wakeLocked();
        if (!shared_)  // shared sessions are still being stored: the lock stays until then
            lock.unlock();
        if (r.state == "complete" && !sendSide)
            receiverCompleted(key, caller, key.mode == "direct");
        return stateAnswer(r.state);
    }

    // A "transfer" report: this side is ready for a round; the round starts once both are.
    me.state = "transfer";
    me.files = r.files;
    me.blackList = r.blackList;
    me.host = r.host;
    me.port = r.port;
    me.tlsKey = r.tlsKey;
    me.parallel = r.parallel;
    me.ready = true;
    const uint64_t generation = ++me.generation;
    const uint64_t epoch = p.epoch;
    const bool firstWait = sendSide && !other.present;
    const auto deadline =
        firstWait ? deadlineFor(key.expires) : Clock::now() + std::chrono::seconds(ctx_.options.pairTimeout);
    Pair* pair = &p;
    Step step = [this, hold, pair, key, sendSide, directSession, generation,
                 epoch](bool timedOut) -> std::optional<Outcome> {
        Pair& p = *pair;
        Side& me = sendSide ? p.sender : p.receiver;
        Side& other = sendSide ? p.receiver : p.sender;
        auto round = [&]() -> std::optional<Outcome> {
            const bool active = !p.routeFailed && (sendSide != p.senderPassive);
            Outcome out{directAnswer(key, *hold, p, sendSide), std::chrono::microseconds(0)};
            if (active)
                out.delay = kActiveDelayBase + kActiveDelayPerFile * static_cast<long>(key.files.size());
            return out;
        };
        auto now = [](Response r) -> std::optional<Outcome> { return Outcome{std::move(r), {}}; };
        if (p.epoch != epoch)
            return round();
        if (other.ready) {
            assign(p);
            return round();
        }
        if (stopping_)
            return now(errorAnswer(503, "stopping"));
        if (sendSide && !other.present && ServiceContext::now() >= key.expires)
            return now(stateAnswer("no_request", true));  // nobody asked for the key in its lifetime
        if (hold->removed)
            return now(stateAnswer("cancel"));
        if (me.generation != generation || me.state != "transfer")
            return now(stateAnswer(me.state == "cancel" ? "cancel" : "fail"));
        if (receiverPaused(p, sendSide, directSession)) {
            // A receiver that stopped may come back (resume) while the key lives; the sender waits for it.
            if (ServiceContext::now() < key.expires)
                return std::nullopt;
            me.ready = false;
            return now(stateAnswer("cancel"));
        }
        if (other.present && ended(other.state)) {
            me.ready = false;
            if (other.state == "complete")
                return now(stateAnswer(sendSide ? "complete" : "fail", !sendSide));
            // A hybrid's direct session ends quietly: the receiver falls back to the main route.
            if (other.state == "cancel" && !(directSession && !sendSide))
                return now(stateAnswer("cancel"));
            // A side that failed for a reason of its own (a receiver that cannot write) will not do
            // better on a retry.
            return now(failAnswer(other.reason, directSession || !other.reason.empty()));
        }
        if (timedOut) {
            me.ready = false;
            me.state = "fail";
            if (sendSide && !other.present)
                return now(stateAnswer("no_request", true));
            return now(stateAnswer("fail", true));
        }
        return std::nullopt;
    };
    return settle(
        request, hold, std::move(step),
        [hold, pair, key, sendSide, directSession, deadline] {
            return receiverPaused(*pair, sendSide, directSession) ? deadlineFor(key.expires) : deadline;
        },
        true);
}

Response FileServer::senderSent(const Request& request, const KeyRecord& key, const std::shared_ptr<KeyState>& hold,
                                Pair& p, bool directSession)
{
    Side& me = p.sender;
    me.state = "sent";
    me.ready = false;
    const uint64_t generation = ++me.generation;
    const uint64_t epoch = p.epoch;
    const auto deadline = Clock::now() + std::chrono::seconds(ctx_.options.pairTimeout);
    Pair* pair = &p;
    Step step = [this, hold, pair, key, directSession, generation, epoch](bool timedOut) -> std::optional<Outcome> {
        Pair& p = *pair;
        Side& me = p.sender;
        const Side& other = p.receiver;
        auto now = [](Response r) -> std::optional<Outcome> { return Outcome{std::move(r), {}}; };
        if (p.epoch != epoch || other.ready) {
            // The receiver asks again (its pass failed short of the end): serve it once more.
            if (p.epoch == epoch) {
                me.state = "transfer";
                me.ready = true;
                assign(p);
            }
            return now(directAnswer(key, *hold, p, true));
        }
        if (stopping_)
            return now(errorAnswer(503, "stopping"));
        if (hold->removed)
            return now(stateAnswer("cancel"));
        if (me.generation != generation || me.state != "sent")
            return now(stateAnswer(me.state == "cancel" ? "cancel" : "fail"));
        if (other.state == "complete") {
            me.state = "complete";
            return now(stateAnswer("complete"));
        }
        if (other.state == "fail") {
            me.state = "fail";
            return now(failAnswer(other.reason, true));
        }
        if (receiverPaused(p, true, directSession)) {
            if (ServiceContext::now() < key.expires)
                return std::nullopt;
            me.state = "cancel";
            return now(stateAnswer("cancel"));
        }
        if (other.state == "cancel" || timedOut) {
            // Bytes that went out but were never confirmed did not arrive as far as the sender can tell.
            me.state = "fail";
            return now(failAnswer(other.state == "cancel" ? std::string() : "unconfirmed", true));
        }
        return std::nullopt;
    };
    return settle(
        request, hold, std::move(step),
        [hold, pair, key, directSession, deadline] {
            return receiverPaused(*pair, true, directSession) ? deadlineFor(key.expires) : deadline;
        },
        true);
}

Response FileServer::relayAnswer(const KeyRecord& key, const KeyState& ks, const Report& r, bool sendSide,
                                 const std::string& deviceId) const
{
    Json::Value v(Json::objectValue);
    v["state"] = "transfer";
    v["passive"] = false;
    v["parallel_transfer"] = r.parallel;
    v["parallel_number"] = kParallelNumber;
    v["no_retry"] = false;
    v["peer_device_id"] = sendSide ? "" : key.owner;
    Json::Value files = fileList(key, ks);
    // The sender's URLs carry the write secret; a receiver's a read secret of its own, by which the
    // relay knows who fetched.
    const std::string write = sendSide ? "?w=" + relay_.writeToken(key) : "?r=" + relay_.readToken(key, deviceId);
    for (Json::ArrayIndex i = 0; i < files.size(); ++i) {
        files[i]["url"] = std::string(ctx_.secure() ? "https" : "http") + "://{SERVER_IP}/relay/v1/" + key.relayToken +
                          "/" + std::to_string(i) + write;
        uint64_t sent = sendSide ? relay_.storedSize(key, i) : (i < r.files.size() ? r.files[i].size : 0);
        files[i]["sent"] = Json::UInt64(std::min<uint64_t>(sent, key.files[i].size));
    }
    v["file"] = files;
    return jsonAnswer(200, v);
}

Response FileServer::relayReport(std::unique_lock<std::mutex>& lock, const Request& request, const KeyRecord& key,
                                 const std::shared_ptr<KeyState>& hold, const Report& r, const Caller& caller,
                                 bool sendSide)
{
    KeyState& ks = *hold;
    if (r.state == "query") {
        Json::Value v(Json::objectValue);
        v["state"] = "query";
        v["peer_device_id"] = sendSide ? "" : key.owner;
        v["file"] = fileList(key, ks);
        return jsonAnswer(200, v);
    }
    if (sendSide) {
        ks.relaySenderState = r.state;
        relay_.senderSeen(key);
        relay_.senderEnded(key, r.state);
        wakeLocked();
        if (r.state == "transfer")
            return relayAnswer(key, ks, r, true, caller.deviceId);
        if (r.state == "complete" && !relay_.complete(key))
            return relayAnswer(key, ks, r, true, caller.deviceId);  // bytes are missing: what to resend
        return stateAnswer(r.state);
    }
    if (r.state == "complete") {
        lock.unlock();
        // Counts (and tells the sender) only when this device fetched the files from the relay. A
        // download is recorded once its last byte has left, and the receiver may report before that
        // record lands (on a database of its own, a moment later): it is given that moment.
        bool fetched = key.totalSize() == 0 || relay_.fetchedBy(key, caller.deviceId);
        for (int i = 0; !fetched && i < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            fetched = relay_.fetchedBy(key, caller.deviceId);
        }
        if (fetched)
            receiverCompleted(key, caller, false);
        return stateAnswer("complete");
    }
    if (r.state != "transfer")
        return stateAnswer(r.state);
    // A receiver of a relayed key fetches once the sender is uploading (the relay streams the bytes
    // as they arrive) or every file has arrived. A sender that cancels, fails or falls silent ends
    // the wait.
    const std::string receiver = caller.deviceId;
    Step step = [this, hold, key, r, receiver](bool) -> std::optional<Outcome> {
        auto now = [](Response resp) -> std::optional<Outcome> { return Outcome{std::move(resp), {}}; };
        // The sender may report to another instance: its last word is kept with the relay's files.
        const std::string sender = relay_.senderEndState(key);
        if (relay_.complete(key) || (relay_.uploading(key) && sender.empty()))
            return now(relayAnswer(key, *hold, r, false, receiver));
        if (stopping_)
            return now(errorAnswer(503, "stopping"));
        if (sender == "cancel" || hold->removed)
            return now(stateAnswer("cancel"));
        if (sender == "fail" || ServiceContext::now() >= key.expires || relay_.abandoned(key))
            return now(stateAnswer("fail", true));
        return std::nullopt;
    };
    return settle(
        request, hold, std::move(step),
        [this, key] { return std::min(deadlineFor(key.expires), relay_.abandonDeadline(key)); }, false);
}

void FileServer::receiverCompleted(const KeyRecord& key, const Caller& caller, bool finishesKey)
{
    if (finishesKey)
        ctx_.store.exec("UPDATE keys SET finished=1 WHERE key=?", {key.key});
    ctx_.store.exec("UPDATE keys SET downloads=downloads+1 WHERE key=?", {key.key});
    const std::string owner = key.owner, k = key.key, receiver = caller.deviceId;
    // Inside the sessions' transaction the event would wake the sender's poll before it is committed,
    // and the sender's "get" could come too early to see it.
    afterSessions([this, owner, k, receiver] { push_.post(owner, k, "peer_recv_completed", receiver); });
}

}  // namespace Service
