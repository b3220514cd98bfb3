/*
 * End-to-end tests that start the service as a separate process and drive its HTTP API through
 * `TestHttp` helpers. Each test builds its own `ServiceProcess`, so no state carries over between
 * tests. They check device and user sign-in, credential failures, token lifetime, refusal of bad
 * input, persistence across a restart, the `--help` text, nearby publication and profile pictures.
 * Most calls go through a `Client` that adds the application key and a bearer token; raw `request`
 * calls cover cases where those headers must be missing or wrong.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TestHttp.h"
#include "support/Command.h"
#include "support/ServiceProcess.h"

using namespace TestHttp;
using TestSupport::ServiceProcess;

namespace {

// Returns an empty JSON object, so requests send `{}` rather than a null body.
Json::Value object() { return Json::Value(Json::objectValue); }

}  // namespace

TEST(ServiceApi, DeviceRegistersSignsInAndUpdatesItsRecord)
{
    ServiceProcess service;
    Client client(service);
    // The test requires a freshly created device to have a 20-character id and a non-empty bearer
    // token.
    const Device d = client.newDevice("desk");
    EXPECT_EQ(d.id.size(), 20u);
    EXPECT_FALSE(d.token.empty());

    Json::Value update;
    update["profile_name"] = "My desk";
    update["os_type"] = "linux";
    update["os_version"] = "Debian 12";
    // The answer echoes the whole device record, so the updated fields can be checked straight
    // from this response.
    const Result r = client.api("device/update", update, d.token);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.json()["device_id"].asString(), d.id);
    EXPECT_EQ(r.json()["profile_name"].asString(), "My desk");
    EXPECT_FALSE(r.json()["need_update"].asBool());

    Json::Value ids;
    ids["device"].append(d.id);
    ids["device"].append("unknown");
    // One real id and one unknown id are asked for; only the known device comes back, and its
    // `device_name` is the `os_version` set by the update above.
    const Result found = client.api("friend/search", ids, d.token);
    ASSERT_EQ(found.status, 200);
    ASSERT_EQ(found.json()["device"].size(), 1u);
    EXPECT_EQ(found.json()["device"][0]["device_name"].asString(), "Debian 12");
}

TEST(ServiceApi, CredentialFailuresAnswer401And403)
{
    ServiceProcess service;
    Client client(service);
    const Device d = client.newDevice();
    // Each case pairs one set of headers and one path with the status the service must give.
    struct Case {
        const char* what;
        Headers headers;
        std::string path;
        long status;
    };
    const std::string url = service.apiUrl();
    // A missing or wrong application key gives 403 before any credentials are looked at; with the
    // right key, wrong, unknown or wrong-kind credentials give 401. Only basic credentials are
    // accepted at `auth/device`, and a device bearer token is not enough for a user endpoint.
    const std::vector<Case> cases = {
        {"no api key", {basic(d.id, d.password)}, "auth/device", 403},
        {"wrong api key",
         {"Ostrel-Key: 00000000000000000000000000000000", basic(d.id, d.password)},
         "auth/device",
         403},
        {"wrong device password", {"Ostrel-Key: " + service.apiKey(), basic(d.id, "nope")}, "auth/device", 401},
        {"unknown device", {"Ostrel-Key: " + service.apiKey(), basic("ffff", d.password)}, "auth/device", 401},
        {"bearer at auth/device",
         {"Ostrel-Key: " + service.apiKey(), "Authorization: Bearer " + d.token},
         "auth/device",
         401},
        {"bad bearer", {"Ostrel-Key: " + service.apiKey(), "Authorization: Bearer 1234"}, "device/update", 401},
        {"no credentials", {"Ostrel-Key: " + service.apiKey()}, "key/create", 401},
        {"device token where a user is needed",
         {"Ostrel-Key: " + service.apiKey(), "Authorization: Bearer " + d.token},
         "user/device/list",
         401},
        {"good basic", {"Ostrel-Key: " + service.apiKey(), basic(d.id, d.password)}, "auth/device", 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(request("POST", url + c.path, "{}", c.headers).status, c.status) << c.what;
    // The push service has no application key, but still wants a device.
    EXPECT_EQ(request("POST", service.pushUrl() + "get", "", {}).status, 401);
    // The file endpoint is reached with no headers at all and still has to refuse with 401.
    EXPECT_EQ(request("POST", service.baseUrl() + "/file/v1/send", "{}", {}).status, 401);
}

TEST(ServiceApi, TokensExpireAfterTheConfiguredTime)
{
    // Starts the service with a six-second token lifetime; only the flag list is filled in.
    ServiceProcess service({{"--token-ttl", "6"}, "", ""});
    Client client(service);
    // The token is issued between `before` and `issued` and lives six seconds to the millisecond: a
    // request that ends within six seconds of `before` must pass, one sent six seconds after `issued`
    // must fail, wherever the second boundaries fall. Six leave a busy machine room for the first
    // requests.
    const auto before = std::chrono::steady_clock::now();
    const Device d = client.newDevice();
    const auto issued = std::chrono::steady_clock::now();
    EXPECT_EQ(client.api("device/update", object(), d.token).status, 200);
    // Worked numbers: if `before` is 0 ms, expiry is at 6000 ms or later, so a request that ends
    // by 5900 ms leaves at least 100 ms of margin. On a slower run the check below could fail for
    // the wrong reason, so the test stops here.
    ASSERT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(5900)) << "machine too slow to tell";
    // Expiry is at most `issued` + 6000 ms, so waking at `issued` + 6050 ms puts the request at
    // least 50 ms past it.
    std::this_thread::sleep_until(issued + std::chrono::milliseconds(6050));
    EXPECT_EQ(client.api("device/update", object(), d.token).status, 401);
    // Renewal with the device credentials gives a working token again.
    const Result renewed = client.apiBasic("auth/device", object(), d);
    ASSERT_EQ(renewed.status, 200);
    EXPECT_EQ(client.api("device/update", object(), renewed.json()["access_token"].asString()).status, 200);
}

TEST(ServiceApi, UsersRegisterSignInListDevicesAndUnregister)
{
    ServiceProcess service;
    Client client(service);
    const Device a = client.newDevice("a"), b = client.newDevice("b");
    Json::Value reg;
    reg["user_id"] = "alice@example.org";
    reg["password"] = "secret-1";
    reg["user_name"] = "Alice";
    // Registration runs under a device token. The outcome is reported in the JSON `error` field,
    // and an empty string means success.
    Result r = client.api("user/register", reg, a.token);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.json()["error"].asString(), "");
    // Registering the same id twice still answers, but with `exist_user_id` in the body instead of
    // a new account.
    EXPECT_EQ(client.api("user/register", reg, a.token).json()["error"].asString(), "exist_user_id");
    Json::Value bad = reg;
    bad["user_id"] = "x";
    EXPECT_EQ(client.api("user/register", bad, a.token).json()["error"].asString(), "invalid_user_id");
    bad = reg;
    bad["user_id"] = "bob";
    bad["password"] = "123";
    EXPECT_EQ(client.api("user/register", bad, a.token).json()["error"].asString(), "invalid_password");

    Json::Value login;
    login["user_id"] = "alice@example.org";
    login["password"] = "wrong-pw";
    EXPECT_EQ(client.api("auth/user", login, a.token).status, 401);
    login["password"] = "secret-1";
    // Signing in from two devices gives each device its own user token, and both devices then show
    // up in the user's device list.
    const std::string ta = client.api("auth/user", login, a.token).json()["access_token"].asString();
    const std::string tb = client.api("auth/user", login, b.token).json()["access_token"].asString();
    ASSERT_FALSE(ta.empty());
    ASSERT_FALSE(tb.empty());
    r = client.api("user/device/list", object(), ta);
    ASSERT_EQ(r.status, 200);
    ASSERT_EQ(r.json()["device"].size(), 2u);
    // The test expects the devices in the order a, then b, which is the order they were created
    // and signed in.
    EXPECT_EQ(r.json()["device"][0]["device_id"].asString(), a.id);
    EXPECT_EQ(r.json()["device"][1]["profile_name"].asString(), "b");

    Json::Value change;
    change["password"] = "secret-2";
    EXPECT_EQ(client.api("user/update", change, ta).status, 200);
    // `login` still carries `secret-1`, so after the password change the old password must fail.
    EXPECT_EQ(client.api("auth/user", login, a.token).status, 401);  // old password gone

    Json::Value unreg;
    unreg["password"] = "secret-1";
    // Unregistering needs the current password: the old one gives 401 and the new one succeeds.
    EXPECT_EQ(client.api("user/unregister", unreg, ta).status, 401);
    unreg["password"] = "secret-2";
    EXPECT_EQ(client.api("user/unregister", unreg, ta).status, 200);
    // The device stays signed in as itself.
    EXPECT_EQ(client.api("device/update", object(), ta).status, 200);
    // After unregistering, the same token still works for device endpoints but no longer for user
    // endpoints. `auth/logout` then ends it for both.
    EXPECT_EQ(client.api("user/device/list", object(), ta).status, 401);
    EXPECT_EQ(client.api("auth/logout", object(), ta).status, 200);
    EXPECT_EQ(client.api("device/update", object(), ta).status, 401);
}

TEST(ServiceApi, BadInputIsRefusedWithoutHarm)
{
    // A 65536-byte body cap makes the 70000-byte case below give 413, while the other bodies stay
    // under the cap.
    ServiceProcess service({{"--max-body", "65536"}, "", ""});
    Client client(service);
    const Device d = client.newDevice();
    const Headers h = {"Ostrel-Key: " + service.apiKey(), "Authorization: Bearer " + d.token};
    const std::string url = service.apiUrl();
    struct Case {
        const char* what;
        std::string method, path, body;
        long status;
    };
    // Every case is sent with valid credentials, so each status comes from the body, path or
    // method alone. The cases cover malformed, wrongly shaped or too deeply nested JSON (5000
    // levels), unknown routes, the wrong method and values the service rejects.
    const std::vector<Case> cases = {
        {"malformed json", "POST", "key/create", "{\"mode\":", 400},
        {"array root", "POST", "key/create", "[1,2]", 400},
        {"deep nesting", "POST", "key/create", std::string(5000, '[') + std::string(5000, ']'), 400},
        {"oversized body", "POST", "key/create", std::string(70000, ' '), 413},
        {"unknown endpoint", "POST", "no/such/thing", "{}", 404},
        {"GET on the API", "GET", "device/update", "", 405},
        {"key without files", "POST", "key/create", "{\"mode\":\"upload\"}", 400},
        {"unknown mode", "POST", "key/create", "{\"mode\":\"teleport\",\"file\":[{\"name\":\"a\",\"size\":1}]}", 400},
        {"negative size", "POST", "key/create", "{\"file\":[{\"name\":\"a\",\"size\":-5}]}", 400},
        {"bad reply status", "POST", "key/push/reply/123456", "{\"status\":\"maybe\"}", 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(request(c.method, url + c.path, c.body, h).status, c.status) << c.what;
    EXPECT_EQ(request("GET", service.baseUrl() + "/nothing/here", "").status, 404);
    // A path with `..` segments must not reach files outside the service and gives 404.
    EXPECT_EQ(request("GET", service.baseUrl() + "/relay/v1/../../etc/passwd", "").status, 404);
    // Basic credentials get past the check on the file endpoint, so the truncated JSON is what
    // gets the 400.
    EXPECT_EQ(request("POST", service.baseUrl() + "/file/v1/recv", "{\"key\":", {basic(d.id, d.password)}).status, 400);
    // Still alive and logging one line per request.
    EXPECT_EQ(client.api("device/update", object(), d.token).status, 200);
    EXPECT_NE(service.log().find("POST /api/v1/key/create 413"), std::string::npos);
    EXPECT_NE(service.log().find("POST /api/v1/no/such/thing 404"), std::string::npos);
}

TEST(ServiceApi, RestartKeepsAccountsDevicesAndKeys)
{
    ServiceProcess service;
    Client client(service);
    const Device d = client.newDevice();
    Json::Value reg;
    reg["user_id"] = "carol";
    reg["password"] = "pass-word-9x";
    ASSERT_EQ(client.api("user/register", reg, d.token).status, 200);
    Json::Value key;
    key["mode"] = "upload";
    key["file"][0]["name"] = "a.txt";
    key["file"][0]["size"] = 3;
    const Result created = client.api("key/create", key, d.token);
    ASSERT_EQ(created.status, 200);
    const std::string k = created.json()["key"].asString();

    // Restarting keeps state on disk: the device token, basic credentials, the user account and
    // the created key all have to survive it.
    service.restart();
    EXPECT_EQ(client.api("device/update", object(), d.token).status, 200);  // token survives too
    const Result auth = client.apiBasic("auth/device", object(), d);
    EXPECT_EQ(auth.status, 200);
    Json::Value login;
    login["user_id"] = "carol";
    login["password"] = "pass-word-9x";
    EXPECT_EQ(client.api("auth/user", login, d.token).status, 200);
    const Result found = client.api("key/search/" + k, object(), d.token);
    ASSERT_EQ(found.status, 200);
    EXPECT_EQ(found.json()["mode"].asString(), "upload");
    EXPECT_EQ(found.json()["device_id"].asString(), d.id);
}

TEST(ServiceApi, HelpNamesEveryFlag)
{
    // Runs the service binary, whose path comes from a compile-time macro, with `--help`. It
    // checks that the command exits with status 0 and that each listed flag appears in the output.
    const TestSupport::CommandResult help = TestSupport::runCommand(std::string(TROVANTI_SERVICE_BIN) + " --help");
    EXPECT_EQ(help.status, 0);
    const std::string& text = help.output;
    for (const char* flag : {"--bind", "--port", "--partner-port", "--data-dir", "--api-key", "--token-ttl",
                             "--public-url", "--key-ttl", "--push-timeout", "--lookup-limit", "--max-body"})
        EXPECT_NE(text.find(flag), std::string::npos) << flag;
}

TEST(ServiceApi, NearbyPublicationIsFoundAndExpires)
{
    // A two-second nearby lifetime, echoed back as `timeout`, lets the test wait for expiry.
    ServiceProcess service({{"--nearby-ttl", "2"}, "", ""});
    Client client(service);
    const Device a = client.newDevice("a"), b = client.newDevice("b");
    Json::Value pub;
    pub["network_type"] = "ethernet";
    pub["listen_port"] = 8080;
    const Result published = client.api("device/nearby/publish", pub, a.token);
    ASSERT_EQ(published.status, 200);
    EXPECT_EQ(published.json()["timeout"].asInt(), 2);
    Json::Value search;
    // `prefer_ids` is sent as JSON null.
    search["prefer_ids"] = Json::Value();
    Result found = client.api("device/nearby/search", search, b.token);
    ASSERT_EQ(found.json()["device"].size(), 1u);
    EXPECT_EQ(found.json()["device"][0]["device_id"].asString(), a.id);
    // A device's own publication is left out of its own search results.
    EXPECT_EQ(client.api("device/nearby/search", search, a.token).json()["device"].size(), 0u);  // not itself
    ASSERT_EQ(client.api("device/nearby/close", object(), a.token).status, 200);
    EXPECT_EQ(client.api("device/nearby/search", search, b.token).json()["device"].size(), 0u);
    client.api("device/nearby/publish", pub, a.token);
    // 2100 ms is just past the two-second lifetime, so the republished entry must be gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(client.api("device/nearby/search", search, b.token).json()["device"].size(), 0u);
}

TEST(ServiceApi, DevicePictureUploadsAndIsServed)
{
    ServiceProcess service;
    Client client(service);
    const Device d = client.newDevice();
    const Result slot = client.api("device/upload/profile", object(), d.token);
    ASSERT_EQ(slot.status, 200);
    const std::string uploadUrl = slot.json()["upload_url"].asString();
    // The upload URL has to start with the service's own base URL.
    ASSERT_EQ(uploadUrl.compare(0, service.baseUrl().size(), service.baseUrl()), 0);
    const std::string picture = "\xff\xd8\xff\xe0 not really a jpeg";
    EXPECT_EQ(request("PUT", uploadUrl, picture, {"Content-Type: image/jpeg"}).status, 200);
    const Result me = client.api("device/update", object(), d.token);
    const std::string profileUrl = me.json()["profile_url"].asString();
    ASSERT_FALSE(profileUrl.empty());
    const Result fetched = request("GET", profileUrl, "");
    EXPECT_EQ(fetched.status, 200);
    // The bytes are served back exactly as they were uploaded, whatever the content type says.
    EXPECT_EQ(fetched.body, picture);
    // An upload path with a token the service never issued gives 404.
    EXPECT_EQ(request("PUT", service.baseUrl() + "/picture/v1/upload/device/0000", picture).status, 404);
}
