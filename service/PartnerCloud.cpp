/*
 * Serves a partner client over HTTP: devices register under an authorization, trade refresh tokens
 * for access tokens, list a link-sharing key's files and fetch them, while a loopback-only call
 * stores uploaded files and creates such a key. Checks of secrets run inside credentials.guarded,
 * which counts failures by subject and address and answers with a wait; wrong keys are counted
 * separately by limiter_. State lives in the partner_auth, partner_users, partner_tokens and keys
 * tables and in one directory per relay token under dataDir/partner, which sweep removes once its
 * key has expired.
 */
#include "service/PartnerCloud.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/Base64.h"
#include "common/HttpRange.h"
#include "service/Crypto.h"
#include "service/Json.h"
#include "service/KeyRecord.h"
#include "service/Relay.h"

namespace Service {

namespace {

const char* kOk = "0000000000";
const char* kExpiredAccess = "4000400112";
const char* kWrongKey = "4000201016";
const char* kBadRefresh = "4000400101";

Response rcode(int status, const char* code)
{
    Json::Value v(Json::objectValue);
    v["rcode"] = code;
    return jsonAnswer(status, v);
}

bool loopback(const std::string& address) { return address.compare(0, 4, "127.") == 0 || address == "::1"; }

// The guessing limits' name for a partner user.
std::string subjectOf(const std::string& uid) { return uid.empty() ? std::string() : "p:" + uid; }

// Held back for `wait` seconds: too many unknown keys or wrong secrets.
Response tooManyGuesses(int wait)
{
    Response r = rcode(429, "4290000001");
    // Retry-After is at least 1 even when the wait given is zero or less.
    r.headers.push_back({"Retry-After", std::to_string(std::max(wait, 1))});
    return r;
}

}  // namespace

bool PartnerCloud::knownAuthorization(const Request& request) const
{
    // An authorization lives as long as an access token.
    const std::string authz = request.header("authorization");
    // An empty header fails without a query; otherwise the authorization must have been created
    // within tokenTtl.
    return !authz.empty() && !ctx_.store
                                  .query("SELECT 1 FROM partner_auth WHERE authz_key=? AND created>?",
                                         {authz, ServiceContext::now() - ctx_.options.tokenTtl})
                                  .empty();
}

std::string PartnerCloud::accessTag(const std::string& uid, const std::string& nonce) const
{
    return ctx_.credentials.derive("partner-access", uid + ":" + nonce);
}

std::string PartnerCloud::issueAccess(const std::string& uid)
{
    // A nonce and a tag the service can check without storing it: an access token that is gone
    // from the table (expired and swept) is still known as one this service gave that user, so
    // presenting it is no guess.
    const std::string nonce = Crypto::randomHex(16);
    // checkAccess reads the first 32 characters as the nonce and the rest as the tag.
    const std::string token = nonce + accessTag(uid, nonce);
    // Only the digest is stored, and lookups digest the presented token the same way.
    ctx_.store.exec("INSERT INTO partner_tokens(token, uid, expires) VALUES(?,?,?)",
                    {Credentials::digest(token), uid, ServiceContext::now() + ctx_.options.tokenTtl});
    return token;
}

Response PartnerCloud::handle(Request& request)
{
    const std::string& path = request.path;
    // GET routes need no body and skip the authorization check, which only the register and
    // authorization calls go through.
    if (request.method == "GET" && path.compare(0, 10, "/download/") == 0)
        return download(request);
    if (request.method == "GET" && path.compare(0, 7, "/files/") == 0)
        return file(request);
    if (request.method == "GET" && path == "/terms")
        return Response::text(200,
                              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Velora terms</title></head>"
                              "<body><h1>Velora link sharing</h1><p>Files shared by link are provided by their "
                              "owner. Receiving them means accepting that the owner is responsible for them.</p>"
                              "</body></html>",
                              "text/html; charset=utf-8");
    if (request.method != "POST" || (path != "/register" && path != "/authorization" && path != "/share"))
        return Response::empty(404);
    Json::Value body;
    if (!JsonIo::parseObject(request.body, body))
        return errorAnswer(400, "malformed json");
    // share is checked by peer address inside, so it comes before the authorization check.
    if (path == "/share")
        return share(request, body);
    const Credentials::Outcome outcome =
        ctx_.credentials.guarded("", request.peerAddress, "", [&] { return knownAuthorization(request); });
    if (outcome.retryAfter > 0)
        return tooManyAttempts(outcome.retryAfter);
    if (!outcome.ok)
        return rcode(401, "4010000001");
    return path == "/register" ? registerDevice(request, body) : authorize(request);
}

Response PartnerCloud::registerDevice(const Request& request, const Json::Value& body)
{
    const Json::Value& info = body["ext_user_info"];
    if (!info.isObject() || !info["ext_did"].isString())
        return rcode(400, "4000000001");
    // An authorization registers the device that received it, and only one partner user: a
    // registration again with it replaces the earlier one.
    const std::string authz = request.header("authorization");
    // The authorization must belong to the device named in ext_did; any earlier partner user under
    // it is deleted before the new one is written.
    if (ctx_.store
            .query("SELECT 1 FROM partner_auth WHERE authz_key=? AND device_id=?", {authz, info["ext_did"].asString()})
            .empty())
        return rcode(401, "4010000001");
    ctx_.store.exec("DELETE FROM partner_users WHERE authz_key=?", {authz});
    const std::string uid = Crypto::randomHex(8);
    const std::string refresh = Crypto::randomHex(16);
    ctx_.store.exec("INSERT INTO partner_users(uid, authz_key, refresh_token, ext_did) VALUES(?,?,?,?)",
                    {uid, request.header("authorization"), Credentials::digest(refresh), info["ext_did"].asString()});
    Json::Value v(Json::objectValue);
    v["rcode"] = kOk;
    v["uid"] = uid;
    v["refresh_token"] = refresh;
    v["access_token"] = issueAccess(uid);
    const std::string base = ctx_.partnerBaseUrl();  // scheme://address:port
    const size_t scheme = base.find("://");
    const size_t colon = base.rfind(':');
    Json::Value url(Json::objectValue);
    url["scheme"] = base.substr(0, scheme);
    url["address"] = base.substr(scheme + 3, colon - scheme - 3);
    url["port"] = std::atoi(base.substr(colon + 1).c_str());
    v["urls"].append(url);
    return jsonAnswer(200, v);
}

Response PartnerCloud::authorize(const Request& request)
{
    const std::string uid = request.header("uid");
    // An unknown uid and a wrong refresh token both fail the same way and both count against "p:"
    // plus uid and the address.
    const Credentials::Outcome outcome = ctx_.credentials.guarded(subjectOf(uid), request.peerAddress, "", [&] {
        const auto rows = ctx_.store.query("SELECT refresh_token FROM partner_users WHERE uid=?", {uid});
        return !rows.empty() &&
               Crypto::constantTimeEquals(rows[0][0].str(), Credentials::digest(request.header("refresh-token")));
    });
    if (outcome.retryAfter > 0)
        return tooManyGuesses(outcome.retryAfter);
    if (!outcome.ok)
        return rcode(400, kBadRefresh);
    Json::Value v(Json::objectValue);
    v["rcode"] = kOk;
    v["access_token"] = issueAccess(uid);
    return jsonAnswer(200, v);
}

// Sorts the caller into one outcome: no authorization, one known but older than tokenTtl, a live
// access token for this uid, a token whose tag proves it was issued for this uid but is past its
// expiry, or unknown.
PartnerCloud::Access PartnerCloud::checkAccess(const Request& request, const std::string& uid) const
{
    if (!knownAuthorization(request)) {
        // One this service gave, outlived: refused, but no guess.
        const bool stale =
            !ctx_.store.query("SELECT 1 FROM partner_auth WHERE authz_key=?", {request.header("authorization")})
                 .empty();
        return stale ? Access::StaleAuthorization : Access::NoAuthorization;
    }
    const std::string token = request.header("access-token");
    if (!ctx_.store
             .query("SELECT 1 FROM partner_tokens WHERE token=? AND uid=? AND expires>?",
                    {Credentials::digest(token), uid, ServiceContext::now()})
             .empty())
        return Access::Granted;
    const size_t nonce = 32;
    if (token.size() > nonce && Crypto::constantTimeEquals(token.substr(nonce), accessTag(uid, token.substr(0, nonce))))
        return Access::Expired;
    return Access::Unknown;
}

Response PartnerCloud::download(const Request& request)
{
    const std::string uid = request.header("uid");
    // The authorization and the access token are secrets: wrong ones count against the caller's
    // address and the partner user named, like every other check of a secret, and are held back
    // with growing delays. A token this service gave and that has since expired is no guess.
    Access access = Access::NoAuthorization;
    const Credentials::Outcome outcome = ctx_.credentials.guarded(subjectOf(uid), request.peerAddress, "", [&] {
        access = checkAccess(request, uid);
        // Expired tokens and stale authorizations are refused below but not counted as guesses.
        return access == Access::Granted || access == Access::Expired || access == Access::StaleAuthorization;
    });
    if (outcome.retryAfter > 0)
        return tooManyGuesses(outcome.retryAfter);
    if (access == Access::NoAuthorization || access == Access::StaleAuthorization)
        return rcode(401, "4010000001");
    // Key guessing has its own limiter, checked only after the secrets passed.
    if (const int wait = limiter_.blockedFor(uid, request.peerAddress))
        return tooManyGuesses(wait);
    // Expired tokens get this answer; Unknown ones, already counted as failures above, do as well.
    if (access != Access::Granted)
        return rcode(200, kExpiredAccess);
    KeyRecord key;
    const std::string typed = canonicalKey(request.path.substr(10));
    if (typed.empty() || !KeyRecord::loadLive(ctx_.store, typed, ServiceContext::now(), key) ||
        key.mode != "link_sharing") {
        // Only a wrong key is recorded as a failure.
        limiter_.failure(uid, request.peerAddress);
        return rcode(200, kWrongKey);
    }
    Json::Value v(Json::objectValue);
    v["rcode"] = kOk;
    v["contents"] = Json::Value(Json::arrayValue);
    for (size_t i = 0; i < key.files.size(); ++i) {
        Json::Value f(Json::objectValue);
        f["name"] = key.files[i].name;
        f["size"] = Json::UInt64(key.files[i].size);
        // Each link names the relay token and file index, which file resolves.
        f["original"] = ctx_.partnerBaseUrl() + "/files/" + key.relayToken + "/" + std::to_string(i);
        v["contents"].append(f);
    }
    return jsonAnswer(200, v);
}

Response PartnerCloud::share(const Request& request, const Json::Value& body)
{
    if (!loopback(request.peerAddress))
        return Response::empty(403);
    const Json::Value& list = body["files"];
    if (!list.isArray() || list.empty())
        return errorAnswer(400, "files missing");
    // Every entry is checked and decoded before anything is written, so bad input leaves nothing.
    std::vector<std::string> contents;
    std::vector<KeyRecord::File> files;
    for (const Json::Value& entry : list) {
        std::string bytes;
        if (!entry.isObject() || !entry["name"].isString() || entry["name"].asString().empty() ||
            !entry["data"].isString() || !Base64::decode(entry["data"].asString(), bytes))
            return errorAnswer(400, "bad file entry");
        files.push_back({entry["name"].asString(), bytes.size()});
        contents.push_back(std::move(bytes));
    }
    const std::string token = Crypto::randomHex(16);
    const std::string dir = ctx_.options.dataDir + "/partner/" + token;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (size_t i = 0; i < contents.size(); ++i) {
        std::FILE* f = std::fopen((dir + "/" + std::to_string(i)).c_str(), "wb");
        const bool written = f && std::fwrite(contents[i].data(), 1, contents[i].size(), f) == contents[i].size();
        // A failed close counts as a failed write, and the whole directory is removed.
        if (f && std::fclose(f) != 0)
            f = nullptr;
        if (!written || !f) {
            std::filesystem::remove_all(dir, ec);
            return errorAnswer(507, "cannot store");
        }
    }
    const int64_t now = ServiceContext::now();
    std::string key;
    // Up to 50 random keys of "V" and seven digits are tried; INSERT OR IGNORE changes one row
    // only when the key was free, so a taken key is retried.
    for (int attempt = 0; attempt < 50 && key.empty(); ++attempt) {
        const std::string candidate = "V" + Crypto::randomDigits(7);
        if (ctx_.store.execChanges("INSERT OR IGNORE INTO keys(key, owner, mode, files, created, expires, link_token, "
                                   "relay_token, link_sharing) VALUES(?,?,?,?,?,?,?,?,1)",
                                   {candidate, "velora", "link_sharing", KeyRecord::filesToJson(files), now,
                                    now + ctx_.options.uploadKeyTtl, Crypto::randomHex(12), token}) == 1)
            key = candidate;
    }
    if (key.empty()) {
        std::filesystem::remove_all(dir, ec);
        return errorAnswer(503, "no free key");
    }
    Json::Value v(Json::objectValue);
    v["key"] = key;
    return jsonAnswer(200, v);
}

Response PartnerCloud::file(const Request& request)
{
    std::string token, tail;
    size_t index = 0;
    KeyRecord key;
    // The path after "/files/" must be exactly token and index; any tail, expired key or index
    // past the file list gives 404.
    if (!splitTokenIndex(request.path.substr(7), token, index, tail) || !tail.empty() ||
        !KeyRecord::loadByColumn(ctx_.store, "relay_token", token, ServiceContext::now(), key) ||
        key.mode != "link_sharing" || index >= key.files.size())
        return Response::empty(404);
    const uint64_t size = key.files[index].size;
    uint64_t offset = 0;
    const std::string range = request.header("range");
    // Only a range's start is used, and it may equal the size. Example: size 1000 and a start of
    // 400 give 206 with 600 bytes from offset 400.
    if (!range.empty() && (!HttpRange::parseRangeStart(range, offset) || offset > size))
        return Response::empty(416);
    Response r;
    r.contentType = "application/octet-stream";
    r.status = offset > 0 ? 206 : 200;
    if (offset > 0)
        r.headers.push_back({"Content-Range", HttpRange::formatContentRange(offset, size)});
    // When nothing remains after the offset no file is opened and the body is empty.
    if (size > offset) {
        const int fd = ::open((ctx_.options.dataDir + "/partner/" + token + "/" + std::to_string(index)).c_str(),
                              O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return Response::empty(404);
        r.fd = fd;
        r.fdOffset = offset;
        r.fdLength = size - offset;
    }
    return r;
}

void PartnerCloud::sweep()
{
    const auto rows = ctx_.store.query("SELECT relay_token FROM keys WHERE mode='link_sharing' AND expires<=?",
                                       {ServiceContext::now()});
    std::error_code ec;
    // Tokens that are empty or contain '/' are skipped, so each removal names one directory under
    // partner; rows in keys are left as they are.
    for (const Row& r : rows)
        if (!r[0].str().empty() && r[0].str().find('/') == std::string::npos)
            std::filesystem::remove_all(ctx_.options.dataDir + "/partner/" + r[0].str(), ec);
}

}  // namespace Service
