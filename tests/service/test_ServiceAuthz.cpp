// Keys, sessions, pushes and pictures that only their parties can touch, and the bounds that hold an
// attacker with free devices on other loopback addresses while the owner keeps working.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "SessionBodies.h"
#include "TestHttp.h"
#include "common/Base64.h"
#include "support/ServiceProcess.h"

using namespace TestHttp;
using TestSupport::ServiceProcess;

namespace {

Json::Value object() { return Json::Value(Json::objectValue); }

std::vector<std::string> events(const Client& client, const Device& d, const std::string& action)
{
    std::vector<std::string> out;
    for (const auto& e : client.push("get", d.token).json())
        if (e["action"].asString() == action)
            out.push_back(e["key"].asString());
    return out;
}

std::string retryAfter(const Result& r)
{
    auto it = r.headers.find("retry-after");
    return it == r.headers.end() ? std::string() : it->second;
}

// The path of a URL: what a peer server registers a file under.
std::string pathOf(const std::string& url)
{
    const size_t slash = url.find('/', url.find("://") + 3);
    return slash == std::string::npos ? "" : url.substr(slash);
}

}  // namespace

TEST(ServiceAuthz, StrangersReportsDoNotEndADirectKeyOnlyThePairedReceiverDoes)
{
    ServiceProcess service;
    Client client(service);
    const Device owner = client.newDevice("owner"), receiver = client.newDevice("receiver"),
                 stranger = client.newDevice("stranger");
    const Json::Value key = client.api("key/create", keyRequest("direct", {{"a.txt", 10}}), owner.token).json();
    const std::string k = key["key"].asString(), server = key["server"].asString();

    // Before anyone paired, a stranger's "complete" and "cancel" change nothing.
    for (const char* state : {"complete", "cancel", "fail"})
        client.session(server, false, sessionReport(k, state, {10}), stranger);
    EXPECT_EQ(client.api("key/search/" + k, object(), receiver.token).status, 200);

    auto held = std::async(std::launch::async, [&] {
        return client.session(server, true, sessionReport(k, "transfer", {10}, 8000), owner);
    });
    // While the sender waits, a stranger's reports without a reason do not end its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const char* state : {"complete", "cancel", "fail"})
        client.session(server, false, sessionReport(k, state, {10}), stranger);
    EXPECT_EQ(held.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    const Json::Value recv = client.session(server, false, sessionReport(k, "transfer", {0}, 8888), receiver).json();
    const Json::Value send = held.get().json();
    ASSERT_EQ(recv["state"].asString(), "transfer");
    ASSERT_EQ(send["state"].asString(), "transfer");

    // Paired: the stranger's reports still change nothing; the sender hears of no delivery.
    for (const char* state : {"complete", "cancel", "fail"})
        client.session(server, false, sessionReport(k, state, {10}), stranger);
    EXPECT_EQ(client.api("key/search/" + k, object(), receiver.token).status, 200);
    EXPECT_TRUE(events(client, owner, "peer_recv_completed").empty());
    auto next = std::async(std::launch::async, [&] {
        return client.session(server, true, sessionReport(k, "transfer", {10}, 8000), owner);
    });
    const Json::Value again = client.session(server, false, sessionReport(k, "transfer", {0}, 8888), receiver).json();
    EXPECT_EQ(again["state"].asString(), "transfer");
    EXPECT_EQ(next.get().json()["state"].asString(), "transfer");

    // The paired receiver's "complete" ends it and tells the sender.
    client.session(server, false, sessionReport(k, "complete", {10}), receiver);
    EXPECT_EQ(client.api("key/search/" + k, object(), receiver.token).status, 404);
    EXPECT_EQ(events(client, owner, "peer_recv_completed"), std::vector<std::string>{k});
}

TEST(ServiceAuthz, DirectSessionUrlsCarryASecretOfTheirOwnNotTheRelayToken)
{
    ServiceProcess service;
    Client client(service);
    const Device owner = client.newDevice("owner"), receiver = client.newDevice("receiver"),
                 other = client.newDevice("other");
    const std::string data = "0123456789";
    const Json::Value key =
        client.api("key/create", keyRequest("hybrid", {{"a.txt", data.size()}}), owner.token).json();
    const std::string k = key["key"].asString(), server = key["server"].asString();

    // Another receiver of the relay learns the relay token.
    const Json::Value main = client.session(server, true, sessionReport(k, "transfer", {data.size()}), owner).json();
    ASSERT_EQ(request("PUT", substitute(main["file"][0]["url"].asString(), server), data).status, 200);
    const Json::Value relayed = client.session(server, false, sessionReport(k, "transfer", {0}), other).json();
    ASSERT_EQ(relayed["state"].asString(), "transfer");
    const std::string relayUrl = relayed["file"][0]["url"].asString();
    const std::string relayToken = relayUrl.substr(relayUrl.find("/relay/v1/") + 10, 32);

    auto held = std::async(std::launch::async, [&] {
        return client.session(server, true, sessionReport(k, "transfer", {data.size()}, 8000, true), owner);
    });
    const Json::Value direct =
        client.session(server, false, sessionReport(k, "transfer", {0}, 8888, true), receiver).json();
    const Json::Value send = held.get().json();
    ASSERT_EQ(direct["state"].asString(), "transfer");
    const std::string url = direct["file"][0]["url"].asString();
    EXPECT_EQ(send["file"][0]["url"].asString(), url);
    EXPECT_EQ(url.find(relayToken), std::string::npos) << url;
    EXPECT_EQ(pathOf(url).compare(0, 8, "/ostrel/"), 0) << url;
    EXPECT_GE(pathOf(url).size(), 8u + 32u) << url;
}

TEST(ServiceAuthz, RelayCompleteCountsOnlyFromADeviceThatFetched)
{
    ServiceProcess service;
    Client client(service);
    const Device owner = client.newDevice("owner"), receiver = client.newDevice("receiver"),
                 stranger = client.newDevice("stranger");
    const std::string data = "relayed bytes";
    const Json::Value key =
        client.api("key/create", keyRequest("upload", {{"a.txt", data.size()}}), owner.token).json();
    const std::string k = key["key"].asString(), server = key["server"].asString();
    const Json::Value up = client.session(server, true, sessionReport(k, "transfer", {data.size()}), owner).json();
    ASSERT_EQ(request("PUT", substitute(up["file"][0]["url"].asString(), server), data).status, 200);
    client.session(server, true, sessionReport(k, "complete", {data.size()}), owner);

    // The stranger got a download URL but never fetched: its "complete" counts nothing.
    const Json::Value theirs = client.session(server, false, sessionReport(k, "transfer", {0}), stranger).json();
    ASSERT_EQ(theirs["state"].asString(), "transfer");
    client.session(server, false, sessionReport(k, "complete", {data.size()}), stranger);
    EXPECT_EQ(client.api("key/search/" + k, object(), owner.token).json()["download_count"].asInt(), 0);
    EXPECT_TRUE(events(client, owner, "peer_recv_completed").empty());

    // Read URLs are per receiver and differ from the sender's; a bare token URL is refused.
    const Json::Value mine = client.session(server, false, sessionReport(k, "transfer", {0}), receiver).json();
    const std::string url = substitute(mine["file"][0]["url"].asString(), server);
    EXPECT_NE(url, substitute(theirs["file"][0]["url"].asString(), server));
    EXPECT_EQ(request("GET", url.substr(0, url.find('?')), "").status, 403);
    EXPECT_EQ(request("PUT", url, "x").status, 403);  // a read secret holds no write power
    EXPECT_EQ(request("GET", url, "").body, data);
    client.session(server, false, sessionReport(k, "complete", {data.size()}), receiver);
    EXPECT_EQ(client.api("key/search/" + k, object(), owner.token).json()["download_count"].asInt(), 1);
    EXPECT_EQ(events(client, owner, "peer_recv_completed"), std::vector<std::string>{k});
}

TEST(ServiceAuthz, OnlyTheOwnerPushesAndPushesKeepTheirOwnCommentAndThumbnail)
{
    ServiceProcess service;
    Client client(service);
    const Device owner = client.newDevice("owner"), target = client.newDevice("target"),
                 stranger = client.newDevice("stranger");
    const Json::Value key = client.api("key/create", keyRequest("upload", {{"a.txt", 5}}), owner.token).json();
    const std::string k = key["key"].asString();

    Json::Value push;
    push["comment"] = "from the owner";
    push["thumbnail"] = Base64::encode(std::string("JPEGDATA"));
    ASSERT_EQ(client.api("key/push/" + k + "/" + target.id, push, owner.token).status, 200);
    EXPECT_EQ(events(client, target, "recv_key"), std::vector<std::string>{k});

    // A stranger who knows the key can neither push it in the owner's name nor overwrite the push.
    Json::Value forged;
    forged["comment"] = "forged";
    forged["thumbnail"] = Base64::encode(std::string("EVIL"));
    EXPECT_EQ(client.api("key/push/" + k + "/" + target.id, forged, stranger.token).status, 404);
    EXPECT_TRUE(events(client, target, "recv_key").empty());
    const Json::Value query = client.api("key/push/query/" + k, object(), target.token).json();
    EXPECT_EQ(query["comment"].asString(), "from the owner");
    EXPECT_EQ(query["thumbnail"].asString(), Base64::encode(std::string("JPEGDATA")));
    EXPECT_EQ(query["device_id"].asString(), owner.id);

    // The thumbnail lives on disk, not in the database; an oversized one is refused.
    EXPECT_EQ(system(("grep -q JPEGDATA " + service.dataDir() + "/service.db").c_str()) == 0, false);
    Json::Value big;
    big["thumbnail"] = Base64::encode(std::string(65537, 'x'));
    EXPECT_EQ(client.api("key/push/" + k + "/" + target.id, big, owner.token).status, 413);
}

TEST(ServiceAuthz, PushQueryAnswersOnlyTheOwnerAndTargetsAndMissesCountAgainstTheLookupLimit)
{
    ServiceProcess service({{"--lookup-limit", "20", "--lookup-window", "60"}, "", ""});
    Client client(service);
    const Device owner = client.newDevice("owner"), target = client.newDevice("target");
    const std::string k =
        client.api("key/create", keyRequest("upload", {{"a.txt", 5}}), owner.token).json()["key"].asString();
    ASSERT_EQ(client.api("key/push/" + k + "/" + target.id, object(), owner.token).status, 200);
    EXPECT_EQ(client.api("key/push/query/" + k, object(), owner.token).status, 200);
    EXPECT_EQ(client.api("key/push/query/" + k, object(), target.token).status, 200);
    // A device that found the key through the counted key/search may ask too (a receiver shows
    // whom the files come from), but learns no push's comment.
    const Device finder = client.newDevice("finder");
    EXPECT_EQ(client.api("key/push/query/" + k, object(), finder.token).status, 404);
    ASSERT_EQ(client.api("key/search/" + k, object(), finder.token).status, 200);
    const Result found = client.api("key/push/query/" + k, object(), finder.token);
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(found.json()["device_id"].asString(), owner.id);
    EXPECT_EQ(found.json()["comment"].asString(), "");

    Device walker;
    {
        SourceAddress from("127.0.0.2");
        walker = client.newDevice("walker");
        // A live key it was not pushed looks exactly like an unknown one.
        const Result live = client.api("key/push/query/" + k, object(), walker.token);
        EXPECT_EQ(live.status, 404);
        EXPECT_EQ(live.body.find("file_size"), std::string::npos);
        // The walk: 30 keys; the limit of 20 misses stops it with a Retry-After.
        int misses = 1, limited = 0;
        std::string lastRetryAfter;
        for (int i = 0; i < 30; ++i) {
            char guess[8];
            std::snprintf(guess, sizeof guess, "%06d", 100000 + i * 7919);
            const Result r = client.api("key/push/query/" + std::string(guess), object(), walker.token);
            if (r.status == 404)
                ++misses;
            if (r.status == 429) {
                ++limited;
                lastRetryAfter = retryAfter(r);
            }
        }
        EXPECT_EQ(misses, 20);
        EXPECT_EQ(limited, 11);
        ASSERT_FALSE(lastRetryAfter.empty());
        EXPECT_GE(std::stoi(lastRetryAfter), 1);
        EXPECT_LE(std::stoi(lastRetryAfter), 60);
        // The same budget holds for every key-taking endpoint, the live key included.
        EXPECT_EQ(client.api("key/search/" + k, object(), walker.token).status, 429);
        EXPECT_EQ(client.api("key/push/" + k + "/" + target.id, object(), walker.token).status, 429);
    }
    // The owner and the target on their own address keep working.
    EXPECT_EQ(client.api("key/search/" + k, object(), target.token).status, 200);
    EXPECT_EQ(client.api("key/push/query/" + k, object(), owner.token).status, 200);
}

TEST(ServiceAuthz, PictureUploadUrlsAreSingleUseAndReadUrlsHoldNoWritePower)
{
    ServiceProcess service;
    Client client(service);
    const Device owner = client.newDevice("owner"), target = client.newDevice("target");
    const Json::Value key = client.api("key/create", keyRequest("upload", {{"a.txt", 5}}), owner.token).json();
    const std::string k = key["key"].asString(), upload = key["thumbnail_url"].asString();
    ASSERT_EQ(request("PUT", upload, "first").status, 200);
    EXPECT_EQ(request("PUT", upload, "second").status, 404);
    ASSERT_EQ(client.api("key/push/" + k + "/" + target.id, object(), owner.token).status, 200);
    const std::string read =
        client.api("key/push/query/" + k, object(), target.token).json()["thumbnail_url"].asString();
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(request("GET", read, "").body, "first");
    const std::string uploadToken = upload.substr(upload.rfind('/') + 1);
    EXPECT_EQ(read.find(uploadToken), std::string::npos) << read;
    // The read name does not open the upload either.
    std::string readName = read.substr(read.rfind('/') + 1);
    readName = readName.substr(0, readName.find('.'));
    EXPECT_EQ(request("PUT", service.baseUrl() + "/picture/v1/upload/key/" + readName, "evil").status, 404);
    EXPECT_EQ(request("GET", read, "").body, "first");

    const std::string profile =
        client.api("device/upload/profile", object(), owner.token).json()["upload_url"].asString();
    EXPECT_EQ(request("PUT", profile, "me").status, 200);
    EXPECT_EQ(request("PUT", profile, "me again").status, 404);
}

TEST(ServiceAuthz, CreationLimitsHoldAnAttackerAddressWhileTheOwnerKeepsWorking)
{
    ServiceProcess service(
        {{"--device-creates-per-minute", "4", "--key-creates-per-minute", "6", "--live-keys-per-device", "3"}, "", ""});
    Client client(service);
    const Device owner = client.newDevice("owner");
    {
        SourceAddress from("127.0.0.3");
        std::vector<Device> made;
        for (int i = 0; i < 4; ++i)
            made.push_back(client.newDevice("attacker"));
        const Result refused = client.api("device/create", object(), "");
        EXPECT_EQ(refused.status, 429);
        EXPECT_FALSE(retryAfter(refused).empty());
        EXPECT_NE(refused.body.find("error"), std::string::npos);
        // Live keys per device.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(client.api("key/create", keyRequest("direct", {{"a", 1}}), made[0].token).status, 200);
        const Result full = client.api("key/create", keyRequest("direct", {{"a", 1}}), made[0].token);
        EXPECT_EQ(full.status, 429);
        EXPECT_FALSE(retryAfter(full).empty());
        // key/create per address and minute, whichever device asks.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(client.api("key/create", keyRequest("direct", {{"a", 1}}), made[1].token).status, 200);
        EXPECT_EQ(client.api("key/create", keyRequest("direct", {{"a", 1}}), made[2].token).status, 429);
    }
    // The owner's address is untouched by all of it.
    EXPECT_EQ(client.api("key/create", keyRequest("direct", {{"a", 1}}), owner.token).status, 200);
    EXPECT_EQ(client.api("device/create", object(), "").status, 200);
}

TEST(ServiceAuthz, DefaultsLetOneAddressMakeAHundredDevicesAndTwoHundredKeysInAMinute)
{
    ServiceProcess service;
    Client client(service);
    std::vector<Device> devices;
    for (int i = 0; i < 100; ++i)
        devices.push_back(client.newDevice("office " + std::to_string(i)));
    int ok = 0;
    for (int i = 0; i < 200; ++i)
        ok += client.api("key/create", keyRequest(i % 2 ? "direct" : "upload", {{"a", 1}}), devices[i % 100].token)
                  .status == 200;
    EXPECT_EQ(ok, 200);
}

TEST(ServiceAuthz, AnUploadThatSendsNothingReleasesItsReservation)
{
    ServiceProcess service({{"--abandon-timeout", "1", "--storage-reserve", "0"}, "", ""});
    Client client(service);
    const Device squatter = client.newDevice("squatter"), honest = client.newDevice("honest");
    struct statvfs fs {};
    ASSERT_EQ(statvfs(service.dataDir().c_str(), &fs), 0);
    const uint64_t free = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    ASSERT_GT(free, 512ULL << 20);
    // The squatter announces nearly all the free space and never sends a byte.
    const uint64_t claim = free - (64ULL << 20);
    const Json::Value big = client.api("key/create", keyRequest("upload", {{"huge", claim}}), squatter.token).json();
    ASSERT_FALSE(big["key"].asString().empty());
    const uint64_t want = 256ULL << 20;
    EXPECT_EQ(client.api("key/create", keyRequest("upload", {{"b", want}}), honest.token).status, 507);
    // After the abandon time the space is free again; the squatter's key itself still waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    EXPECT_EQ(client.api("key/create", keyRequest("upload", {{"b", want}}), honest.token).status, 200);
    EXPECT_EQ(client.api("key/search/" + big["key"].asString(), object(), honest.token).status, 200);
}

TEST(ServiceAuthz, NearbySearchesAreLimitedPerDevice)
{
    ServiceProcess service({{"--nearby-searches-per-minute", "3"}, "", ""});
    Client client(service);
    const Device d = client.newDevice("searcher");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client.api("device/nearby/search", object(), d.token).status, 200);
    const Result r = client.api("device/nearby/search", object(), d.token);
    EXPECT_EQ(r.status, 429);
    EXPECT_FALSE(retryAfter(r).empty());
}

TEST(ServiceAuthz, BusyAnswersCarryRetryAfter)
{
    ServiceProcess service({{"--body-budget", "1000", "--max-body", "2000"}, "", ""});
    Client client(service);
    const Result r = client.api("device/create", parse("{\"x\":\"" + std::string(1500, 'a') + "\"}"), "");
    ASSERT_EQ(r.status, 503);
    EXPECT_FALSE(retryAfter(r).empty());
}

TEST(ServiceAuthz, PartnerAuthorizationIsBoundToItsDeviceExpiresAndUnknownKeysAreLimited)
{
    ServiceProcess service({{"--token-ttl", "3", "--lookup-limit", "5"}, "", ""});
    Client client(service);
    const Device d = client.newDevice("receiver"), other = client.newDevice("other");
    const std::string partner = service.partnerUrl();
    const Result shared = request("POST", partner + "share", "{\"files\":[{\"name\":\"s.txt\",\"data\":\"YWJj\"}]}");
    ASSERT_EQ(shared.status, 200);
    const std::string k = shared.json()["key"].asString();
    const std::string authz = client.api("key/search/" + k, object(), d.token).json()["authz_key"].asString();
    ASSERT_FALSE(authz.empty());
    const Headers h = {"Content-Type: application/json", "Authorization: " + authz};
    auto registration = [&](const std::string& did) {
        return request("POST", partner + "register",
                       "{\"ext_user_info\":{\"ext_uid\":\"u\",\"ext_did\":\"" + did + "\"}}", h);
    };
    // Only the device that got the authorization registers with it.
    EXPECT_EQ(registration(other.id).status, 401);
    const Json::Value reg = registration(d.id).json();
    const std::string uid = reg["uid"].asString(), access = reg["access_token"].asString();
    ASSERT_FALSE(uid.empty());
    const Headers dl = {"Authorization: " + authz, "Uid: " + uid, "Access-Token: " + access};
    EXPECT_EQ(request("GET", partner + "download/" + k, "", dl).json()["rcode"].asString(), "0000000000");

    // Unknown keys: the lookup limit, then 429 with Retry-After, even for the live key.
    int unknown = 0;
    Result last;
    for (int i = 0; i < 8; ++i) {
        last = request("GET", partner + "download/V00000" + std::to_string(10 + i), "", dl);
        unknown += last.json()["rcode"].asString() == "4000201016";
    }
    EXPECT_EQ(unknown, 5);
    EXPECT_EQ(last.status, 429);
    EXPECT_FALSE(retryAfter(last).empty());
    EXPECT_EQ(request("GET", partner + "download/" + k, "", dl).status, 429);

    // The authorization ends with the token lifetime.
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    EXPECT_EQ(registration(d.id).status, 401);
}

TEST(ServiceAuthz, RelayQuotaPerAddressHoldsAcrossDevices)
{
    ServiceProcess service({{"--address-quota", "1000"}, "", ""});
    Client client(service);
    const Device owner = client.newDevice("owner");
    {
        SourceAddress from("127.0.0.4");
        const Device a = client.newDevice("a"), b = client.newDevice("b");
        EXPECT_EQ(client.api("key/create", keyRequest("upload", {{"x", 600}}), a.token).status, 200);
        // Another device of the same address does not get around it.
        const Result over = client.api("key/create", keyRequest("upload", {{"y", 600}}), b.token);
        EXPECT_EQ(over.status, 507);
        EXPECT_NE(over.body.find("quota"), std::string::npos);
        EXPECT_EQ(client.api("key/create", keyRequest("upload", {{"y", 400}}), b.token).status, 200);
    }
    EXPECT_EQ(client.api("key/create", keyRequest("upload", {{"z", 900}}), owner.token).status, 200);
}

// The partner double's download list is guarded by an authorization, a partner user and its access
// token; wrong ones from one address are held back like wrong passwords (429 with Retry-After), the
// owner on its own address keeps downloading, and a token the service gave that merely expired
// is no guess.
TEST(ServiceAuthz, PartnerDownloadSecretsAreHeldBackLikePasswords)
{
    ServiceProcess service({{"--token-ttl", "3", "--guess-free", "3"}, "", ""});
    Client client(service);
    const Device d = client.newDevice("receiver");
    const std::string partner = service.partnerUrl();
    const Result shared = request("POST", partner + "share", "{\"files\":[{\"name\":\"s.txt\",\"data\":\"YWJj\"}]}");
    ASSERT_EQ(shared.status, 200);
    const std::string k = shared.json()["key"].asString();
    auto authorization = [&] { return client.apiBasic("key/search/" + k, object(), d).json()["authz_key"].asString(); };
    const std::string authz = authorization();
    ASSERT_FALSE(authz.empty());
    const Json::Value reg =
        request("POST", partner + "register", "{\"ext_user_info\":{\"ext_uid\":\"u\",\"ext_did\":\"" + d.id + "\"}}",
                {"Content-Type: application/json", "Authorization: " + authz})
            .json();
    const std::string uid = reg["uid"].asString(), access = reg["access_token"].asString(),
                      refresh = reg["refresh_token"].asString();
    ASSERT_FALSE(uid.empty());
    auto downloadAs = [&](const std::string& a, const std::string& user, const std::string& token) {
        return request("GET", partner + "download/" + k, "",
                       {"Authorization: " + a, "Uid: " + user, "Access-Token: " + token});
    };
    auto download = [&](const std::string& a, const std::string& token) { return downloadAs(a, uid, token); };
    auto renew = [&](const std::string& a, const std::string& token) {
        return request(
            "POST", partner + "authorization", "{}",
            {"Content-Type: application/json", "Authorization: " + a, "Uid: " + uid, "Refresh-Token: " + token});
    };
    ASSERT_EQ(download(authz, access).json()["rcode"].asString(), "0000000000");

    struct Guess {
        const char* what;
        const char* from;
        std::function<Result(int)> attempt;
        int status;  // the answer to each wrong guess before the limit
    };
    const std::vector<Guess> guesses = {
        {"authorization", "127.0.0.3",
         [&](int i) { return downloadAs("guess-" + std::to_string(i), "someone", access); }, 401},
        {"access token", "127.0.0.4", [&](int i) { return download(authz, "guess-" + std::to_string(i)); }, 200},
    };
    for (const Guess& g : guesses) {
        SCOPED_TRACE(g.what);
        SourceAddress from(g.from);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(g.attempt(i).status, g.status) << i;
        const Result held = g.attempt(3);
        EXPECT_EQ(held.status, 429);
        EXPECT_EQ(held.json()["rcode"].asString(), "4290000001");
        EXPECT_FALSE(retryAfter(held).empty());
        // Held back even with the right secrets, while the delay lasts.
        EXPECT_EQ(download(authz, access).status, 429);
    }
    {
        // The partner user guessed at is held back from every other address too, the refresh
        // token included; once the delay has passed a wrong refresh token counts as a guess.
        SourceAddress from("127.0.0.5");
        EXPECT_EQ(renew(authz, "guess-a").status, 429);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        EXPECT_EQ(renew(authz, "guess-b").status, 400);
        const Result held = renew(authz, "guess-c");
        EXPECT_EQ(held.status, 429);
        EXPECT_FALSE(retryAfter(held).empty());
    }
    // The owner, on its own address, is not held back by the guesses on its partner user.
    EXPECT_EQ(download(authz, access).json()["rcode"].asString(), "0000000000");

    // Once the token lifetime has passed, the old access token and authorization are refused
    // without counting as guesses, and a fresh authorization with the refresh token gets a new one.
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    const std::string fresh = authorization();
    ASSERT_FALSE(fresh.empty());
    ASSERT_NE(fresh, authz);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(download(authz, access).status, 401) << i;
        const Result expired = download(fresh, access);
        EXPECT_EQ(expired.status, 200) << i;
        EXPECT_EQ(expired.json()["rcode"].asString(), "4000400112") << i;
    }
    const Result renewed = request(
        "POST", partner + "authorization", "{}",
        {"Content-Type: application/json", "Authorization: " + fresh, "Uid: " + uid, "Refresh-Token: " + refresh});
    ASSERT_EQ(renewed.status, 200) << renewed.body;
    EXPECT_EQ(download(fresh, renewed.json()["access_token"].asString()).json()["rcode"].asString(), "0000000000");
}
