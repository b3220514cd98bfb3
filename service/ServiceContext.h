#pragma once

#include <cstdint>
#include <string>

#include <json/json.h>

#include "service/Answers.h"
#include "service/Bounds.h"
#include "service/Credentials.h"
#include "service/HttpTypes.h"
#include "service/PushPresence.h"
#include "service/Scheduler.h"
#include "service/ServiceOptions.h"
#include "service/Store.h"

namespace Service {

// Who made a request: a device, possibly signed in as a user.
struct Caller {
    bool ok = false;
    std::string deviceId;
    std::string userId;
    int retryAfter = 0;  // refused untried: too many wrong secrets from this address or for this device
};

// What every part of the service shares: options, state and the credential rules.
class ServiceContext {
public:
    ServiceContext(const ServiceOptions& options, Store& store)
        : options(options), store(store), bounds(options), credentials(options)
    {
    }

    const ServiceOptions& options;
    Store& store;
    // Creation and search rates per source address and device.
    Bounds bounds;
    // Guessing limits and the hashed form of stored secrets.
    mutable Credentials credentials;
    // Deadlines of waiting requests.
    Scheduler scheduler;
    // Devices that listen for pushes, whether or not they registered a push id.
    PushPresence pushPresence;

    static int64_t now();
    // Tokens expire to the millisecond: whole seconds would cut a token's life short by up to a
    // second when it is issued just before a second boundary.
    static int64_t nowMillis();
    // Base address for URLs handed to clients: --public-url, else the Host the client used.
    std::string baseUrl(const Request& request) const;
    std::string partnerBaseUrl() const;
    // True when clients reach the service over HTTPS: it serves TLS itself, or a TLS front end
    // stands before it (--public-url https://...). Every URL handed out then says https.
    bool secure() const;

    bool apiKeyOk(const Request& request) const;
    // Bearer token first, then Basic device credentials.
    Caller authenticate(const Request& request) const;
    Caller authenticateBasic(const Request& request) const;
    std::string issueToken(const std::string& deviceId, const std::string& userId) const;

    // A device as device lists describe it; null when unknown.
    Json::Value deviceObject(const Request& request, const std::string& deviceId) const;
};

// 401, or 429 with Retry-After when the caller was refused for guessing.
Response refusedCaller(const Caller& caller);

}  // namespace Service
