// The file server's sessions as stored for instances that share a database: one JSON document per
// key, read and written under a lock of the key.
#include "service/FileServer.h"

#include "service/Crypto.h"
#include "service/Json.h"

namespace Service {

namespace {

// The channel on which an instance announces a key whose stored sessions it changed; attach()
// listens on it, and an empty key there wakes every parked report.
const char* const kChannel = "trovanti_session";
// Set only while withSessions runs its body inside the key's transaction, so that a nested
// withSessions for the same key neither locks nor loads again, and so that wakeLocked keeps to
// that key.
thread_local const std::string* tLoadedKey = nullptr;  // the key whose sessions this thread holds loaded
// Collects the actions afterSessions defers while a withSessions call is open; they run once that
// call has stored and announced the sessions.
thread_local std::vector<std::function<void()>>* tAfter = nullptr;

}  // namespace

// withSessions compares two outputs of this function to tell whether its body changed anything, so
// a field left out here is never stored; `removed` and `key` are left out on purpose, since the
// row is keyed by the key.
std::string FileServer::sessionsToJson(const KeyState& ks)
{
    auto side = [](const Side& s) {
        Json::Value v(Json::objectValue);
        v["present"] = s.present;
        v["device"] = s.deviceId;
        v["state"] = s.state;
        v["reason"] = s.reason;
        v["host"] = s.host;
        v["port"] = s.port;
        v["tls_key"] = s.tlsKey;
        v["black_list"] = Json::Value(Json::arrayValue);
        for (const auto& b : s.blackList)
            v["black_list"].append(b);
        v["files"] = Json::Value(Json::arrayValue);
        for (const auto& f : s.files) {
            // Each file becomes a two-element array, size then time, and sessionsFromJson reads it
            // back by position.
            Json::Value file(Json::arrayValue);
            file.append(Json::UInt64(f.size));
            file.append(Json::Int64(f.time));
            v["files"].append(file);
        }
        v["parallel"] = s.parallel;
        v["ready"] = s.ready;
        v["paired"] = s.paired;
        v["generation"] = Json::UInt64(s.generation);
        return v;
    };
    auto pair = [&side](const Pair& p) {
        Json::Value v(Json::objectValue);
        v["sender"] = side(p.sender);
        v["receiver"] = side(p.receiver);
        v["epoch"] = Json::UInt64(p.epoch);
        v["sender_passive"] = p.senderPassive;
        v["route_failed"] = p.routeFailed;
        v["secret"] = p.secret;
        v["secret_receiver"] = p.secretReceiver;
        return v;
    };
    Json::Value v(Json::objectValue);
    v["main"] = pair(ks.main);
    v["direct"] = pair(ks.direct);
    v["sender_times"] = Json::Value(Json::arrayValue);
    for (int64_t t : ks.senderTimes)
        v["sender_times"].append(Json::Int64(t));
    v["relay_sender_state"] = ks.relaySenderState;
    v["incarnation"] = ks.incarnation;
    return JsonIo::write(v);
}

// Fails only when the text is not a JSON object. A missing member reads as jsoncpp's null, which
// gives false, 0 or an empty string, so a missing "parallel" gives false even though the field
// defaults to true.
bool FileServer::sessionsFromJson(const std::string& text, KeyState& ks)
{
    Json::Value v;
    if (!JsonIo::parseObject(text, v))
        return false;
    auto side = [](const Json::Value& v, Side& s) {
        s.present = v["present"].asBool();
        s.deviceId = v["device"].asString();
        s.state = v["state"].asString();
        s.reason = v["reason"].asString();
        s.host = v["host"].asString();
        s.port = v["port"].asInt();
        s.tlsKey = v["tls_key"].asString();
        s.blackList.clear();
        for (const auto& b : v["black_list"])
            s.blackList.insert(b.asString());
        s.files.clear();
        for (const auto& f : v["files"])
            s.files.push_back(LocalFile{f[0].asUInt64(), f[1].asInt64()});
        s.parallel = v["parallel"].asBool();
        s.ready = v["ready"].asBool();
        s.paired = v["paired"].asBool();
        s.generation = v["generation"].asUInt64();
    };
    auto pair = [&side](const Json::Value& v, Pair& p) {
        side(v["sender"], p.sender);
        side(v["receiver"], p.receiver);
        p.epoch = v["epoch"].asUInt64();
        p.senderPassive = v["sender_passive"].asBool();
        p.routeFailed = v["route_failed"].asBool();
        p.secret = v["secret"].asString();
        p.secretReceiver = v["secret_receiver"].asString();
    };
    pair(v["main"], ks.main);
    pair(v["direct"], ks.direct);
    ks.senderTimes.clear();
    for (const auto& t : v["sender_times"])
        ks.senderTimes.push_back(t.asInt64());
    ks.relaySenderState = v["relay_sender_state"].asString();
    ks.incarnation = v["incarnation"].asString();
    return true;
}

// Cancels only the sides that are present, so parked steps holding this state see their sessions
// end. The relay sender's state is cancelled unconditionally.
void FileServer::markRemoved(KeyState& ks)
{
    ks.removed = true;
    for (Pair* p : {&ks.main, &ks.direct})
        for (Side* s : {&p->sender, &p->receiver})
            if (s->present)
                s->state = "cancel";
    ks.relaySenderState = "cancel";
}

// Reads only once whether the store is shared. Without sharing, all sessions live in keys_ and no
// other instance can change them.
void FileServer::attach()
{
    shared_ = ctx_.store.shared();
    if (!shared_)
        return;
    ctx_.store.listen(kChannel, [this](const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (key.empty()) {
            wakeLocked();
            return;
        }
        // Loads the key's sessions under its lock only when a direct-session waiter of that key is
        // parked here; otherwise the notice needs no work.
        bool waiting = false;
        for (const auto& w : waiters_)
            waiting = waiting || (w->direct && w->hold->key == key);
        if (waiting)
            withSessions(key, [this, &key](const std::shared_ptr<KeyState>&) { runWaiters(true, &key); });
    });
}

// An empty incarnation means this state was never stored or loaded, that is, a new key. A missing
// row then leaves it untouched, while for a state that has an incarnation a missing row or a
// different stored incarnation means it was deleted or re-registered elsewhere.
void FileServer::loadSessions(const std::string& key, KeyState& ks)
{
    const auto rows = ctx_.store.query("SELECT state FROM transfer_sessions WHERE key=?", {key});
    KeyState stored;
    if (rows.empty() || !sessionsFromJson(rows[0][0].str(), stored)) {
        // Gone: deleted or registered anew by another instance while this one held sessions of it.
        if (!ks.incarnation.empty())
            markRemoved(ks);
        return;
    }
    if (!ks.incarnation.empty() && stored.incarnation != ks.incarnation) {
        markRemoved(ks);
        return;
    }
    // In place: waiting steps hold pointers to the pairs.
    ks.main = stored.main;
    ks.direct = stored.direct;
    ks.senderTimes = stored.senderTimes;
    ks.relaySenderState = stored.relaySenderState;
    ks.incarnation = stored.incarnation;
}

// The first save draws an incarnation, which later loads compare. The INSERT OR REPLACE rewrites
// the whole row along with its update time.
void FileServer::saveSessions(const std::string& key, KeyState& ks)
{
    if (ks.incarnation.empty())
        ks.incarnation = Crypto::randomHex(8);
    ctx_.store.exec("INSERT OR REPLACE INTO transfer_sessions(key, state, updated) VALUES(?,?,?)",
                    {key, sessionsToJson(ks), ServiceContext::now()});
}

bool FileServer::withSessions(const std::string& key, const std::function<void(const std::shared_ptr<KeyState>&)>& body)
{
    auto current = [this, &key] {
        // A removed state is swapped for a fresh one so that new reports start over. Waiters of
        // the old registration still reach the old object through their `hold`.
        std::shared_ptr<KeyState>& slot = keys_[key];
        if (!slot || slot->removed) {
            slot = std::make_shared<KeyState>();
            slot->key = key;
        }
        return slot;
    };
    if (!shared_) {
        body(current());
        return true;
    }
    if (tLoadedKey && *tLoadedKey == key) {
        body(current());  // already loaded and locked by this thread
        return true;
    }
    bool changed = false;
    // Saved so that a nested call for a different key restores the outer key's thread state
    // afterwards.
    const std::string* outer = tLoadedKey;
    std::vector<std::function<void()>> after;
    auto* outerAfter = tAfter;
    tAfter = &after;
    const bool ok = ctx_.store.transaction([&] {
        // When the key's lock cannot be taken, the body never runs and withSessions returns false.
        if (!ctx_.store.lock("session " + key))
            return false;
        std::shared_ptr<KeyState> ks = current();
        loadSessions(key, *ks);
        if (ks->removed)  // waiters of the old registration see it ended; new reports start afresh
            loadSessions(key, *(ks = current()));
        const std::string before = sessionsToJson(*ks);
        tLoadedKey = &key;
        body(ks);
        tLoadedKey = outer;
        // A state marked removed during the body is not written back. Only a real change is saved,
        // which keeps unchanged visits from rewriting the row or notifying.
        if (!ks->removed && sessionsToJson(*ks) != before) {
            saveSessions(key, *ks);
            changed = true;
        }
        return true;
    });
    tLoadedKey = outer;
    tAfter = outerAfter;
    // Announced only after the transaction has ended, so an instance reacting to the notice reads
    // the stored row.
    if (changed)
        ctx_.store.notify(kChannel, key);
    // Deferred actions run outside the transaction and after the notice, including those queued by
    // nested same-key calls, which share this `after` list.
    for (const auto& action : after)
        action();
    return ok;
}

void FileServer::afterSessions(std::function<void()> action)
{
    if (tAfter)
        tAfter->push_back(std::move(action));
    else
        action();
}

// Repeats whole passes until one answers nothing, because answering a waiter can let one listed
// before it proceed. Each answered waiter is unlinked, its timer is cancelled and its reply is
// delivered; the result tells whether any was answered.
bool FileServer::runWaiters(bool direct, const std::string* key)
{
    bool any = false;
    for (bool moved = true; moved;) {
        moved = false;
        for (auto it = waiters_.begin(); it != waiters_.end();) {
            const std::shared_ptr<Waiter> w = *it;
            if (w->direct != direct || (key && w->hold->key != *key)) {
                ++it;
                continue;
            }
            std::optional<Outcome> out = w->step(false);
            if (!out) {
                ++it;
                continue;
            }
            it = waiters_.erase(it);
            ctx_.scheduler.cancel(w->timer);
            deliver(w->reply, std::move(*out));
            moved = any = true;
        }
    }
    return any;
}

void FileServer::wakeLocked()
{
    if (!shared_) {
        // An answer can change what the others wait for (a round assigned, a side gone): look again
        // until nothing moves.
        for (bool moved = true; moved;)
            moved = runWaiters(false, nullptr) | runWaiters(true, nullptr);
        return;
    }
    // Relay waits read the relay's state, not the sessions.
    runWaiters(false, nullptr);
    // While this thread holds one key's sessions loaded, only that key's waiters run, because
    // others would need another key's lock.
    if (tLoadedKey) {
        runWaiters(true, tLoadedKey);
        return;
    }
    // Each key's sessions are loaded under its own lock; one key at a time, so that two instances
    // never hold locks of two keys each.
    std::set<std::string> keys;
    // The keys are gathered first because withSessions runs waiters that erase entries from
    // waiters_ during the walk.
    for (const auto& w : waiters_)
        if (w->direct)
            keys.insert(w->hold->key);
    for (const std::string& key : keys)
        withSessions(key, [this, &key](const std::shared_ptr<KeyState>&) { runWaiters(true, &key); });
}

}  // namespace Service
