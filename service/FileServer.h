#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "service/KeyRecord.h"
#include "service/ServiceContext.h"

namespace Service {

class PushHub;
class RateLimiter;
class Relay;

// The file server's session reports ("send" and "recv"). It pairs the sender's and the
// receiver's sessions of a key and tells each side its route: direct (one side serves the files
// on its embedded server, the other fetches or delivers) or through the relay. A report that must
// wait for the other side is parked with its reply and answered when the state changes or its
// deadline passes; it holds no thread meanwhile.
class FileServer {
public:
    FileServer(ServiceContext& context, PushHub& push, RateLimiter& limiter, Relay& relay);

    // Hears of session changes made by other instances sharing the database (once it is open).
    void attach();

    Response report(const Request& request, bool sendSide);
    // The key was deleted or re-registered: sessions start over.
    void forget(const std::string& key);
    // Bytes arrived at the relay: receivers waiting for a complete upload look again.
    void relayChanged();
    void shutdown();

private:
    struct LocalFile {
        uint64_t size = 0;
        int64_t time = 0;
    };
    struct Side {
        bool present = false;
        std::string deviceId;
        std::string state;
        std::string reason;  // why a side that failed could not go on ("no_disk_space", ...)
        std::string host;
        int port = 0;
        std::string tlsKey;  // SHA-256 of its server's public key, base64; empty: plain HTTP
        std::set<std::string> blackList;
        std::vector<LocalFile> files;
        bool parallel = true;
        bool ready = false;       // waiting at the barrier of the current round
        bool paired = false;      // was given the route of a round (the receiver: it may report "complete")
        uint64_t generation = 0;  // bumps when the same side reports anew
    };
    struct Pair {
        Side sender, receiver;
        uint64_t epoch = 0;  // one per agreed round
        bool senderPassive = true;
        bool routeFailed = false;
        // The path secret of the session's transfer URLs, handed only to the paired sender and
        // receiver; a new receiver gets a new one.
        std::string secret;
        std::string secretReceiver;
    };
    struct KeyState {
        Pair main;    // direct keys: the main sessions
        Pair direct;  // the sessions that asked for a direct route ("mode": "direct")
        std::vector<int64_t> senderTimes;
        std::string relaySenderState;
        bool removed = false;  // deleted or re-registered while reports waited on it
        std::string key;
        std::string incarnation;  // which registration of the key the stored sessions belong to
    };
    // What a parked report is answered with, and how long after (the active side of a direct
    // round answers a moment after the passive one).
    struct Outcome {
        Response response;
        std::chrono::microseconds delay{0};
    };
    // Looks at the state once, with the lock held: an outcome, or nothing while it must wait.
    // `timedOut` tells that its deadline passed.
    using Step = std::function<std::optional<Outcome>(bool timedOut)>;
    struct Waiter {
        std::shared_ptr<KeyState> hold;
        bool direct = false;  // its step reads and changes the sessions (shared ones: loaded first)
        Step step;
        std::function<std::chrono::steady_clock::time_point()> deadline;
        std::shared_ptr<Reply> reply;
        uint64_t timer = 0;
    };
    struct Report {
        std::string key;
        std::string state;
        bool direct = false;
        bool parallel = true;
        std::vector<LocalFile> files;
        std::set<std::string> blackList;
        std::string host;
        int port = 0;
        std::string tlsKey;
        std::string reason;
    };

    Response directReport(std::unique_lock<std::mutex>& lock, const Request& request, const KeyRecord& key,
                          const std::shared_ptr<KeyState>& hold, Pair& pair, const Report& r, const Caller& caller,
                          bool sendSide, bool directSession);
    // The receiver of a direct key stopped (paused); its sender waits for it to come back.
    static bool receiverPaused(const Pair& pair, bool sendSide, bool directSession)
    {
        return sendSide && !directSession && pair.receiver.present && pair.receiver.state == "cancel";
    }
    // A sender's "complete" on a direct route: its bytes went out, the receiver says whether they arrived.
    Response senderSent(const Request& request, const KeyRecord& key, const std::shared_ptr<KeyState>& hold, Pair& pair,
                        bool directSession);
    Response relayReport(std::unique_lock<std::mutex>& lock, const Request& request, const KeyRecord& key,
                         const std::shared_ptr<KeyState>& hold, const Report& r, const Caller& caller, bool sendSide);
    // Runs the step now; parks the report when it must wait. With the lock held.
    Response settle(const Request& request, const std::shared_ptr<KeyState>& hold, Step step,
                    std::function<std::chrono::steady_clock::time_point()> deadline, bool direct);
    // Runs `body` with the key's sessions current: on a shared database loaded under a lock of the
    // key, and stored (and announced to the other instances) when `body` changed them. With the
    // lock held. False when the database could not be asked.
    bool withSessions(const std::string& key, const std::function<void(const std::shared_ptr<KeyState>&)>& body);
    void loadSessions(const std::string& key, KeyState& ks);
    void saveSessions(const std::string& key, KeyState& ks);
    static std::string sessionsToJson(const KeyState& ks);
    static bool sessionsFromJson(const std::string& text, KeyState& ks);
    static void markRemoved(KeyState& ks);
    // Runs `action` once the sessions this thread holds are stored (at once when it holds none).
    static void afterSessions(std::function<void()> action);
    // Runs the waiting steps, of one key's direct sessions only when `key` is given.
    bool runWaiters(bool direct, const std::string* key);
    void arm(const std::shared_ptr<Waiter>& waiter);
    void expired(const std::shared_ptr<Waiter>& waiter);
    void deliver(const std::shared_ptr<Reply>& reply, Outcome outcome);
    // Lets every parked report look at the state again. With the lock held.
    void wakeLocked();
    void assign(Pair& pair);
    Json::Value fileList(const KeyRecord& key, const KeyState& ks) const;
    Response directAnswer(const KeyRecord& key, const KeyState& ks, const Pair& pair, bool sendSide) const;
    Response relayAnswer(const KeyRecord& key, const KeyState& ks, const Report& r, bool sendSide,
                         const std::string& deviceId) const;
    void receiverCompleted(const KeyRecord& key, const Caller& caller, bool finishesKey);

    ServiceContext& ctx_;
    PushHub& push_;
    RateLimiter& limiter_;
    Relay& relay_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<KeyState>> keys_;
    std::list<std::shared_ptr<Waiter>> waiters_;
    bool stopping_ = false;
    bool shared_ = false;  // the sessions live in a database other instances share
};

Response stateAnswer(const std::string& state, bool noRetry = false);

}  // namespace Service
