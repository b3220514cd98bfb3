#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "service/HttpTypes.h"
#include "service/RateLimiter.h"

namespace Service {

class Store;
struct ServiceOptions;

// Growing delays for secrets that are being guessed. Every key ("a:ADDRESS", "u:USER",
// "d:DEVICE") has a few free failures; each further failure doubles the time before the key may
// be tried again. Keys are forgotten a day after their last failure.
class GuessLimiter {
public:
    GuessLimiter(int freeFailures, int maxDelaySeconds) : free_(freeFailures), maxDelay_(maxDelaySeconds) {}

    // Seconds until `key` may be tried again; 0 when it may be tried now.
    int wait(const std::string& key);
    void failed(const std::string& key);

    // A correct secret for `subject` came from `origin` (an address or a device): that origin is
    // not held back by failures others cause on the same subject.
    void remember(const std::string& subject, const std::string& origin);
    bool remembered(const std::string& subject, const std::string& origin);

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        int failures = 0;
        Clock::time_point last;
        Clock::time_point until;
    };
    void prune(Clock::time_point now);

    int free_;
    int maxDelay_;
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::map<std::string, std::set<std::string>> known_;
};

// Secrets at rest and the checks of secrets in flight.
class Credentials {
public:
    explicit Credentials(const ServiceOptions& options);

    // Loads (or makes) the service's own key in DIR/secret.key and brings stored secrets of an
    // earlier version into their hashed form.
    bool open(const std::string& dataDir, Store& store, std::string& error);

    // What the store keeps of a random bearer secret: its SHA-256, hex encoded.
    static std::string digest(const std::string& secret);
    // A secret derived from `value` with the service's key, so it never needs to be stored.
    std::string derive(const std::string& purpose, const std::string& value) const;

    // Salted hash check that costs the same whether the record exists or not: without a record
    // the secret is hashed against a dummy and refused.
    static bool verify(bool known, const std::string& salt, const std::string& hash, const std::string& secret);

    struct Outcome {
        bool ok = false;
        int retryAfter = 0;  // > 0: refused untried; try again after this many seconds
    };
    // Runs `check` unless `subject` or `address` is being held back; a failure counts against both
    // (an empty subject: the address alone).
    // `origin` names the caller for remember(): a trusted origin is not held back by `subject`.
    Outcome guarded(const std::string& subject, const std::string& address, const std::string& origin,
                    const std::function<bool()>& check);

    GuessLimiter guesses;
    WindowCounter registrationsPerDevice;
    WindowCounter registrationsPerAddress;

private:
    std::string key_;
};

// 429 with Retry-After.
Response tooManyAttempts(int retryAfter);

}  // namespace Service
