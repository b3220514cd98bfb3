/*
 * Implements the account handlers. addEndpoints puts each member handler in the table under its
 * path and the authentication level recorded for it. Each handler reads the JSON body and the
 * caller's device and user from the ApiCall, works on the store through ctx_, and answers with
 * jsonAnswer, errorAnswer or limitAnswer. Devices and users keep only a salt and a salted hash of
 * their secret, and sign-ins get tokens from ctx_.issueToken. Nearby publication writes a row with
 * an expiry, and searches read only unexpired rows, matching them by public address, access point
 * or coarse position.
 */
#include "service/AccountApi.h"

#include <cmath>

#include "service/Crypto.h"
#include "service/Json.h"
#include "service/RateLimiter.h"

namespace Service {

namespace {

// A member that is missing or is not a string gives the empty string, so callers treat absent and
// wrong-typed fields alike.
std::string str(const Json::Value& body, const char* name)
{
    const Json::Value& v = body[name];
    return v.isString() ? v.asString() : std::string();
}

bool validUserId(const std::string& id)
{
    if (id.size() < 3 || id.size() > 64)
        return false;
    for (unsigned char ch : id)
        if (!(std::isalnum(ch) || ch == '.' || ch == '_' || ch == '-' || ch == '@' || ch == '+'))
            return false;
    return true;
}

// The bounds count bytes, not characters.
bool validPassword(const std::string& pw) { return pw.size() >= 6 && pw.size() <= 128; }

Json::Value tokenAnswer(const std::string& token, int ttl)
{
    Json::Value v(Json::objectValue);
    v["access_token"] = token;
    v["expires_in"] = ttl;
    return v;
}

// A non-numeric or missing member gives 0.0, which searchNearby reads as no position when both
// coordinates are 0.
double number(const Json::Value& body, const char* name)
{
    const Json::Value& v = body[name];
    return v.isNumeric() ? v.asDouble() : 0.0;
}

}  // namespace

void AccountApi::addEndpoints(std::vector<Endpoint>& t)
{
    // Each entry captures this, so the AccountApi must outlive every table entry it adds.
    auto bind = [this](Response (AccountApi::*fn)(const ApiCall&)) {
        return [this, fn](const ApiCall& call) { return (this->*fn)(call); };
    };
    t.push_back({"device/create", AuthLevel::None, bind(&AccountApi::createDevice)});
    t.push_back({"auth/device", AuthLevel::Basic, bind(&AccountApi::loginDevice)});
    t.push_back({"auth/user", AuthLevel::Device, bind(&AccountApi::loginUser)});
    t.push_back({"device/update", AuthLevel::Device, bind(&AccountApi::updateDevice)});
    t.push_back({"auth/logout", AuthLevel::Device, bind(&AccountApi::logout)});
    t.push_back({"user/register", AuthLevel::Device, bind(&AccountApi::registerUser)});
    t.push_back({"user/unregister", AuthLevel::User, bind(&AccountApi::unregisterUser)});
    t.push_back({"user/update", AuthLevel::User, bind(&AccountApi::updateUser)});
    t.push_back({"user/device/list", AuthLevel::User, bind(&AccountApi::deviceList)});
    t.push_back({"friend/search", AuthLevel::Device, bind(&AccountApi::friendSearch)});
    t.push_back({"device/upload/profile", AuthLevel::Device, bind(&AccountApi::uploadProfile)});
    t.push_back({"device/nearby/publish", AuthLevel::Device, bind(&AccountApi::publishNearby)});
    t.push_back({"device/nearby/search", AuthLevel::Device, bind(&AccountApi::searchNearby)});
    t.push_back({"device/nearby/close", AuthLevel::Device, bind(&AccountApi::closeNearby)});
}

// Only the listed members, and only those that are strings, are copied into the info column. Each
// call rewrites every column, so a field left out of the body becomes empty rather than keeping
// its old value.
void AccountApi::storeDeviceInfo(const std::string& deviceId, const Json::Value& body)
{
    Json::Value info(Json::objectValue);
    for (const char* name : {"os_type", "os_version", "device_uid", "model_number", "manufacturer", "mac_address",
                             "app_version", "device_language", "app_name", "package_name"})
        if (body[name].isString())
            info[name] = body[name];
    // The name falls back through model, OS version and manufacturer: a body without device_name
    // but with model_number "X1" stores "X1".
    std::string deviceName = str(body, "device_name");
    if (deviceName.empty())
        deviceName = str(body, "model_number");
    if (deviceName.empty())
        deviceName = str(body, "os_version");
    if (deviceName.empty())
        deviceName = str(body, "manufacturer");
    std::string osType = str(body, "os_type");
    ctx_.store.exec(
        "UPDATE devices SET profile_name=?, push_id=?, device_name=?, os_type=?, info=?, updated=? "
        "WHERE device_id=?",
        {str(body, "profile_name"), str(body, "push_id"), deviceName, osType, JsonIo::write(info),
         ServiceContext::now(), deviceId});
}

// The per-address limit is checked before any id is made.
Response AccountApi::createDevice(const ApiCall& call)
{
    if (const int wait = ctx_.bounds.deviceCreate(call.request.peerAddress))
        return limitAnswer(wait, "too many new devices from this address");
    const std::string id = Crypto::randomHex(10);
    // The plain password is sent back only in this answer; the row keeps its salt and salted hash.
    const std::string password = Crypto::randomHex(16);
    const std::string salt = Crypto::randomHex(8);
    if (!ctx_.store.exec("INSERT INTO devices(device_id, salt, hash, created, updated) VALUES(?,?,?,?,?)",
                         {id, salt, Crypto::hashSecret(salt, password), ServiceContext::now(), ServiceContext::now()}))
        return errorAnswer(500, "storage");
    // Runs after the INSERT because storeDeviceInfo only UPDATEs an existing row.
    storeDeviceInfo(id, call.body);
    Json::Value v(Json::objectValue);
    v["device_id"] = id;
    v["password"] = password;
    return jsonAnswer(200, v);
}

Response AccountApi::loginDevice(const ApiCall& call)
{
    // The Basic level has already identified the device, so this only issues a token with an empty
    // user id.
    return jsonAnswer(200, tokenAnswer(ctx_.issueToken(call.caller.deviceId, ""), ctx_.options.tokenTtl));
}

Response AccountApi::loginUser(const ApiCall& call)
{
    const std::string userId = str(call.body, "user_id");
    const auto rows = ctx_.store.query("SELECT salt, hash, user_name FROM users WHERE user_id=?", {userId});
    // An unknown user and a wrong password give the same 401 answer.
    if (rows.empty() || !Crypto::verifySecret(rows[0][0].str(), rows[0][1].str(), str(call.body, "password")))
        return errorAnswer(401, "wrong_user");
    // The device is tied to the user before its token is issued.
    ctx_.store.exec("UPDATE devices SET user_id=? WHERE device_id=?", {userId, call.caller.deviceId});
    Json::Value v = tokenAnswer(ctx_.issueToken(call.caller.deviceId, userId), ctx_.options.tokenTtl);
    v["user_id"] = userId;
    v["user_name"] = rows[0][2].str();
    return jsonAnswer(200, v);
}

Response AccountApi::updateDevice(const ApiCall& call)
{
    storeDeviceInfo(call.caller.deviceId, call.body);
    Json::Value v = ctx_.deviceObject(call.request, call.caller.deviceId);
    v["user_id"] = call.caller.userId;
    v["required_version"] = "";
    v["update_message"] = "";
    v["need_update"] = false;
    return jsonAnswer(200, v);
}

Response AccountApi::logout(const ApiCall& call)
{
    // Only a Bearer header deletes a token. Any other header still answers 200.
    const std::string auth = call.request.header("authorization");
    if (auth.compare(0, 7, "Bearer ") == 0)
        ctx_.store.exec("DELETE FROM tokens WHERE token=?", {auth.substr(7)});
    return jsonAnswer(200, Json::Value(Json::objectValue));
}

Response AccountApi::registerUser(const ApiCall& call)
{
    const std::string userId = str(call.body, "user_id");
    const std::string password = str(call.body, "password");
    Json::Value v(Json::objectValue);
    // Invalid input answers 200 with an error member, not an HTTP error status.
    if (!validUserId(userId)) {
        v["error"] = "invalid_user_id";
    } else if (!validPassword(password)) {
        v["error"] = "invalid_password";
    } else {
        const std::string salt = Crypto::randomHex(8);
        // INSERT OR IGNORE reports the rows changed. A negative count means storage failed, 0
        // means the id was already taken, and 1 means the user was added.
        const int64_t added = ctx_.store.execChanges(
            "INSERT OR IGNORE INTO users(user_id, salt, hash, user_name, created) VALUES(?,?,?,?,?)",
            {userId, salt, Crypto::hashSecret(salt, password), str(call.body, "user_name"), ServiceContext::now()});
        if (added < 0)
            return errorAnswer(500, "storage");
        if (added == 0)
            v["error"] = "exist_user_id";
    }
    return jsonAnswer(200, v);
}

Response AccountApi::unregisterUser(const ApiCall& call)
{
    // The current password is required again before the account is removed.
    const auto rows = ctx_.store.query("SELECT salt, hash FROM users WHERE user_id=?", {call.caller.userId});
    if (rows.empty() || !Crypto::verifySecret(rows[0][0].str(), rows[0][1].str(), str(call.body, "password")))
        return errorAnswer(401, "wrong_password");
    // The user row goes first, then its devices and tokens are detached rather than deleted.
    ctx_.store.exec("DELETE FROM users WHERE user_id=?", {call.caller.userId});
    ctx_.store.exec("UPDATE devices SET user_id=NULL WHERE user_id=?", {call.caller.userId});
    // Every token of the account falls back to its device, so the caller stays signed in as the device.
    ctx_.store.exec("UPDATE tokens SET user_id=NULL WHERE user_id=?", {call.caller.userId});
    return jsonAnswer(200, Json::Value(Json::objectValue));
}

Response AccountApi::updateUser(const ApiCall& call)
{
    // An empty password or name means leave it unchanged. A new password gets a fresh salt.
    const std::string password = str(call.body, "password");
    if (!password.empty()) {
        if (!validPassword(password))
            return errorAnswer(400, "invalid_password");
        const std::string salt = Crypto::randomHex(8);
        ctx_.store.exec("UPDATE users SET salt=?, hash=? WHERE user_id=?",
                        {salt, Crypto::hashSecret(salt, password), call.caller.userId});
    }
    const std::string name = str(call.body, "user_name");
    if (!name.empty())
        ctx_.store.exec("UPDATE users SET user_name=? WHERE user_id=?", {name, call.caller.userId});
    return jsonAnswer(200, Json::Value(Json::objectValue));
}

Response AccountApi::deviceList(const ApiCall& call)
{
    Json::Value v(Json::objectValue);
    v["device"] = Json::Value(Json::arrayValue);
    // Oldest device first.
    for (const Row& r :
         ctx_.store.query("SELECT device_id FROM devices WHERE user_id=? ORDER BY created", {call.caller.userId}))
        v["device"].append(ctx_.deviceObject(call.request, r[0].str()));
    return jsonAnswer(200, v);
}

Response AccountApi::friendSearch(const ApiCall& call)
{
    Json::Value v(Json::objectValue);
    v["device"] = Json::Value(Json::arrayValue);
    const Json::Value& ids = call.body["device"];
    if (ids.isArray())
        for (Json::ArrayIndex i = 0; i < ids.size() && i < 500; ++i)
            if (ids[i].isString()) {
                Json::Value d = ctx_.deviceObject(call.request, ids[i].asString());
                // Unknown ids are left out, so the answer can be shorter than the request without
                // saying which ids were missing.
                if (!d.isNull())
                    v["device"].append(d);
            }
    return jsonAnswer(200, v);
}

Response AccountApi::uploadProfile(const ApiCall& call)
{
    // Each call stores a new token over the old one, so a URL from an earlier call no longer
    // matches the stored column.
    const std::string token = Crypto::randomHex(16);
    ctx_.store.exec("UPDATE devices SET picture_token=? WHERE device_id=?", {token, call.caller.deviceId});
    Json::Value v(Json::objectValue);
    v["upload_url"] = ctx_.baseUrl(call.request) + "/picture/v1/upload/device/" + token;
    return jsonAnswer(200, v);
}

Response AccountApi::publishNearby(const ApiCall& call)
{
    // Expiry is now plus nearbyTtl, and the same TTL is returned as timeout. std::to_string prints
    // six decimals, so 48.8566 is stored as "48.856600", and a missing coordinate as "0.000000".
    ctx_.store.exec(
        "INSERT OR REPLACE INTO nearby(device_id, expires, source, bssid, device_ip, latitude, longitude) "
        "VALUES(?,?,?,?,?,?,?)",
        {call.caller.deviceId, ServiceContext::now() + ctx_.options.nearbyTtl, call.request.peerAddress,
         str(call.body, "bssid"), str(call.body, "device_ip"), std::to_string(number(call.body, "latitude")),
         std::to_string(number(call.body, "longitude"))});
    Json::Value v(Json::objectValue);
    v["timeout"] = ctx_.options.nearbyTtl;
    return jsonAnswer(200, v);
}

Response AccountApi::searchNearby(const ApiCall& call)
{
    // Limited per device id, not per address.
    if (const int wait = ctx_.bounds.nearbySearch(call.caller.deviceId))
        return limitAnswer(wait, "too many nearby searches");
    const std::string bssid = str(call.body, "bssid");
    const double lat = number(call.body, "latitude"), lon = number(call.body, "longitude");
    // prefer_ids only reorders the answer; it never adds a device that is not near.
    std::vector<std::string> preferred;
    if (call.body["prefer_ids"].isArray())
        for (const auto& id : call.body["prefer_ids"])
            if (id.isString())
                preferred.push_back(id.asString());
    std::vector<std::string> near, others;
    for (const Row& r : ctx_.store.query("SELECT device_id, source, bssid, latitude, longitude FROM nearby "
                                         "WHERE expires>? AND device_id<>?",
                                         {ServiceContext::now(), call.caller.deviceId})) {
        // Same public address (one home network behind one router), same access point, or in the same
        // or a neighbouring cell of about a km. Only whole cells are compared, so no number of searches
        // places anyone more finely than a cell.
        bool isNear = r[1].str() == call.request.peerAddress || (!bssid.empty() && r[2].str() == bssid);
        // atof reads back the text written by publishNearby.
        const double plat = std::atof(r[3].str().c_str()), plon = std::atof(r[4].str().c_str());
        // A cell is 0.01 degree. For example, 48.857 gives floor(4885.7) = 4885 and 48.8449 gives
        // 4884; they differ by 1, so the two count as near. floor keeps negative values apart:
        // -0.005 falls in cell -1 and 0.005 in cell 0.
        auto cell = [](double degrees) { return static_cast<long>(std::floor(degrees / 0.01)); };
        // A position of exactly (0, 0) on either side counts as no position and is never compared.
        if ((lat != 0 || lon != 0) && (plat != 0 || plon != 0) && std::labs(cell(plat) - cell(lat)) <= 1 &&
            std::labs(cell(plon) - cell(lon)) <= 1)
            isNear = true;
        if (!isNear)
            continue;
        bool prefer = false;
        for (const auto& p : preferred)
            prefer = prefer || p == r[0].str();
        (prefer ? near : others).push_back(r[0].str());
    }
    // Preferred devices come first. Inside each group the order is the query's row order.
    near.insert(near.end(), others.begin(), others.end());
    Json::Value v(Json::objectValue);
    v["device"] = Json::Value(Json::arrayValue);
    for (const auto& id : near) {
        Json::Value d = ctx_.deviceObject(call.request, id);
        if (!d.isNull())
            v["device"].append(d);
    }
    return jsonAnswer(200, v);
}

Response AccountApi::closeNearby(const ApiCall& call)
{
    // Removes the row at once instead of waiting for it to expire.
    ctx_.store.exec("DELETE FROM nearby WHERE device_id=?", {call.caller.deviceId});
    return jsonAnswer(200, Json::Value(Json::objectValue));
}

}  // namespace Service
