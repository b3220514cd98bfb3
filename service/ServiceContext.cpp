/*
 * Holds the request-independent helpers every handler shares: clock readings, the public base
 * addresses handed to clients, the API key check, caller authentication and token issue, and the
 * device object used in device lists. A request is authenticated in one of two ways. A Bearer
 * token is looked up by its digest among unexpired tokens. Otherwise Basic device credentials are
 * checked through the guessing limits in credentials. Tokens come from issueToken, which stores
 * only the digest and returns the raw value once. The small free functions at the end build the
 * JSON error answers that handlers return.
 */
#include "service/ServiceContext.h"

#include <chrono>
#include <ctime>

#include "common/Base64.h"
#include "service/Crypto.h"
#include "service/Json.h"
#include "service/WallClock.h"

namespace Service {

// Whole seconds, used for push presence; token expiry uses nowMillis instead.
int64_t ServiceContext::now() { return static_cast<int64_t>(std::time(nullptr)); }

int64_t ServiceContext::nowMillis() { return wallMillis(); }

std::string ServiceContext::baseUrl(const Request& request) const
{
    if (!options.publicUrl.empty())
        return options.publicUrl;
    std::string host = request.header("host");
    // A Host header is client data: accept only characters of a host and port.
    bool clean = !host.empty() && host.size() < 256;
    for (char ch : host)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == ':' || ch == '-' || ch == '[' ||
              ch == ']'))
            clean = false;
    if (!clean)
        host = options.bind + ":" + std::to_string(options.port);
    return std::string(secure() ? "https://" : "http://") + host;
}

bool ServiceContext::secure() const
{
    return !options.tlsCert.empty() || options.publicUrl.compare(0, 8, "https://") == 0;
}

std::string ServiceContext::partnerBaseUrl() const
{
    if (!options.partnerPublicUrl.empty())
        return options.partnerPublicUrl;
    const std::string host = options.bind == "0.0.0.0" ? "127.0.0.1" : options.bind;
    return std::string(options.tlsCert.empty() ? "http://" : "https://") + host + ":" +
           std::to_string(options.partnerPort);
}

bool ServiceContext::apiKeyOk(const Request& request) const
{
    const auto it = request.headers.find("ostrel-key");
    // A missing Ostrel-Key header fails; a present one is compared in constant time against the
    // configured key.
    return it != request.headers.end() && Crypto::constantTimeEquals(it->second, options.apiKey);
}

Caller ServiceContext::authenticateBasic(const Request& request) const
{
    Caller caller;
    const std::string auth = request.header("authorization");
    // "Basic " is 6 characters; headers over 512 bytes are refused before decoding.
    if (auth.compare(0, 6, "Basic ") != 0 || auth.size() > 512)
        return caller;
    std::string decoded;
    if (!Base64::decode(auth.substr(6), decoded))
        return caller;
    const size_t colon = decoded.find(':');
    // The id must be 1 to 64 characters and the secret at most 128; e.g. "abc:xyz" gives colon 3
    // and a secret length of 7 - 3 - 1 = 3.
    if (colon == std::string::npos || colon == 0 || colon > 64 || decoded.size() - colon - 1 > 128)
        return caller;
    const std::string id = decoded.substr(0, colon);
    const std::string secret = decoded.substr(colon + 1);
    // Guessing limits are keyed on "d:" plus the device id and on the source address. Verify is
    // called whether or not the device row exists, with empty salt and hash when it does not.
    const Credentials::Outcome outcome = credentials.guarded("d:" + id, request.peerAddress, std::string(), [&] {
        const auto rows = store.query("SELECT salt, hash FROM devices WHERE device_id=?", {id});
        return Credentials::verify(!rows.empty(), rows.empty() ? "" : rows[0][0].str(),
                                   rows.empty() ? "" : rows[0][1].str(), secret);
    });
    // Copied before the outcome is checked, so a refused caller carries the delay that
    // refusedCaller turns into a 429.
    caller.retryAfter = outcome.retryAfter;
    if (!outcome.ok)
        return caller;
    caller.ok = true;
    caller.deviceId = id;
    return caller;
}

Caller ServiceContext::authenticate(const Request& request) const
{
    const std::string auth = request.header("authorization");
    // "Bearer " is 7 characters. The join with devices makes a token fail once its device row is
    // gone, and expires is compared in milliseconds.
    if (auth.compare(0, 7, "Bearer ") == 0) {
        Caller caller;
        // Only digests are stored: a copy of the database signs nobody in.
        const auto rows = store.query(
            "SELECT t.device_id, t.user_id FROM tokens t JOIN devices d ON "
            "d.device_id=t.device_id WHERE t.token=? AND t.expires>?",
            {Credentials::digest(auth.substr(7)), nowMillis()});
        if (!rows.empty()) {
            caller.ok = true;
            caller.deviceId = rows[0][0].str();
            caller.userId = rows[0][1].str();
        }
        return caller;
    }
    // Any other header, or none at all, goes to Basic. A missing header there yields a caller with
    // ok false and no retry delay, so the answer is a plain 401.
    return authenticateBasic(request);
}

std::string ServiceContext::issueToken(const std::string& deviceId, const std::string& userId) const
{
    const std::string token = Crypto::randomHex(24);
    // Expired tokens are purged on each issue, so the tokens table does not grow with stale rows.
    store.exec("DELETE FROM tokens WHERE expires<=?", {nowMillis()});
    // Only the digest is stored, and an empty user id is stored as an empty cell. Expiry is in
    // milliseconds: with the default tokenTtl of 3600, a token expires 3,600,000 ms after issue.
    store.exec("INSERT INTO tokens(token, device_id, user_id, expires) VALUES(?,?,?,?)",
               {Credentials::digest(token), deviceId, userId.empty() ? Cell() : Cell(userId),
                nowMillis() + options.tokenTtl * 1000});
    return token;
}

namespace {
// How long after its last poll a device still counts as listening: a poll's own time, plus this.
const int64_t kPushPresenceGrace = 120;
}  // namespace

Json::Value ServiceContext::deviceObject(const Request& request, const std::string& deviceId) const
{
    const auto rows = store.query(
        "SELECT device_id, profile_name, device_name, os_type, push_id, picture FROM devices WHERE device_id=?",
        {deviceId});
    if (rows.empty())
        return Json::Value();
    const Row& r = rows[0];
    // has_pushid is true with a stored push id, or when the device polled within pushTimeout plus
    // 120 seconds; with the default 55 that is 175 seconds.
    Json::Value d(Json::objectValue);
    d["device_id"] = r[0].str();
    d["profile_name"] = r[1].str();
    d["device_name"] = r[2].str();
    d["os_type"] = r[3].str();
    // A push id (a phone), or a push subscription live now or a moment ago (a desktop listening on
    // /push/v1/sub, which polls again as soon as a poll ends).
    d["has_pushid"] = !r[4].str().empty() ||
                      pushPresence.recent(r[0].str(), now(), int64_t(options.pushTimeout) + kPushPresenceGrace);
    // The picture column is a positive counter when a picture exists. It goes into ?v= so that
    // each new picture gets a new URL, e.g. ".jpg?v=3".
    if (r[5].asInt() > 0)
        d["profile_url"] =
            baseUrl(request) + "/picture/v1/device/" + r[0].str() + ".jpg?v=" + std::to_string(r[5].asInt());
    return d;
}

Response jsonAnswer(int status, const Json::Value& value) { return Response::json(status, JsonIo::write(value)); }

Response refusedCaller(const Caller& caller)
{
    // 429 with the delay when the guessing limits refused the caller untried, otherwise 401
    // "unauthorized".
    return caller.retryAfter > 0 ? tooManyAttempts(caller.retryAfter) : errorAnswer(401, "unauthorized");
}

Response errorAnswer(int status, const std::string& error)
{
    Json::Value v(Json::objectValue);
    v["error"] = error;
    return jsonAnswer(status, v);
}

}  // namespace Service
