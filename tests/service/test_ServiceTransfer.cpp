/*
 * Drives a running service process over HTTP through whole transfers. Each test creates devices
 * and a key through the API, sends session reports for the sending and receiving sides to the file
 * server, then moves bytes with plain PUT and GET requests to the URLs the replies hand out.
 * Upload keys keep bytes on the relay, direct keys pair two sessions and give each the other's
 * address, and hybrid keys do both side by side. Session calls that the service holds open are
 * started with std::async, so the test can check they stay pending until the other side acts.
 * Further tests cover resuming after a key update, black lists, cancel, lookup rate limits, expiry
 * sweeps and https addresses.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

#include "SessionBodies.h"
#include "TestHttp.h"
#include "support/ServiceProcess.h"

using namespace TestHttp;
using TestSupport::ServiceProcess;

namespace {

// A fresh empty JSON object, used as the body of lookups that carry no parameters; a default
// Json::Value would be null rather than {}.
Json::Value object() { return Json::Value(Json::objectValue); }

// A report as the client sends it, with what it says about itself.
Json::Value report(const std::string& key, const std::string& state, const std::vector<uint64_t>& sizes,
                   int listenPort = 8080, bool direct = false)
{
    // Builds on sessionReport and adds device fields; listenPort is the port the side says it
    // serves on, and direct marks the direct session of a hybrid key, as the hybrid test uses it.
    Json::Value v = sessionReport(key, state, sizes, listenPort, direct);
    v["os_type"] = "linux";
    v["network_type"] = "ethernet";
    v["device_ip"] = "10.1.2.3";  // a claim; the service must use the source address instead
    return v;
}

// The client's own substitution of the relay placeholder with the file server's authority.
std::string contentRange(uint64_t start, uint64_t size)
{
    // Header for a resumed PUT: start is the first byte sent, and size is written both as the
    // range end and as the total. For example, contentRange(30000, 70000) gives "Content-Range:
    // bytes 30000-70000/70000", the same form the service uses in its own 206 answers.
    return "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(size) + "/" + std::to_string(size);
}

}  // namespace

// Each byte is (i * 131 + i / 251) & 0xff, so i = 0, 1, 2 give 0, 131, 6. The i / 251 term keeps a
// copy shifted by 256 bytes from matching, which a plain i * 131 pattern would not.
std::string patterned(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return text;
}

// Walks one upload key from creation until both sides complete: a lookup, a receiver held before
// the bytes exist, a PUT cut short and resumed, refused resumes, ranged GETs and the completion
// event.
TEST(ServiceTransfer, UploadKeyRelaysBytesWithResumeUntilBothSidesComplete)
{
    ServiceProcess service;
    Client client(service);
    const Device sender = client.newDevice("sender"), receiver = client.newDevice("receiver");
    // Patterned, so that bytes stored or served at a wrong offset show.
    const std::string a = "hello relay world", b = patterned(70000);
    const Result created =
        client.api("key/create", keyRequest("upload", {{"a.txt", a.size()}, {"dir/b.bin", b.size()}}), sender.token);
    ASSERT_EQ(created.status, 200);
    const Json::Value key = created.json();
    const std::string k = key["key"].asString(), server = key["server"].asString();
    // Keys are six decimal digits, and an upload key lives one day (86400 seconds), with one
    // second of slack in case the clock ticks between the two stamps.
    EXPECT_EQ(k.size(), 6u);
    EXPECT_EQ(k.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(server, service.baseUrl() + "/file/v1/");
    EXPECT_NEAR(key["expires_time"].asInt64() - key["created_time"].asInt64(), 86400, 1);
    EXPECT_FALSE(key["link"].asString().empty());

    // The receiver looks the key up, not the owner; the answer names the sending device as the one
    // holding the key.
    const Result found = client.api("key/search/" + k, object(), receiver.token);
    ASSERT_EQ(found.status, 200);
    EXPECT_EQ(found.json()["mode"].asString(), "upload");
    EXPECT_EQ(found.json()["device_id"].asString(), sender.id);
    EXPECT_FALSE(found.json()["is_link_sharing"].asBool());

    // The receiver asks before the upload is done: its "transfer" waits for the files.
    Json::Value query = client.session(server, false, report(k, "query", {}), receiver).json();
    ASSERT_EQ(query["state"].asString(), "query");
    ASSERT_EQ(query["file"].size(), 2u);
    EXPECT_EQ(query["file"][1]["name"].asString(), "dir/b.bin");
    // Runs on its own thread because the service answers it only once the upload is done. The
    // sizes {0, 100} are the receiver's own offsets, so it already holds 100 bytes of the second
    // file.
    auto waiting = std::async(std::launch::async, [&] {
        return client.session(server, false, report(k, "transfer", {0, 100}), receiver).json();
    });

    // The true argument marks the sending side. An upload sender is answered at once and is not
    // passive, and its relay URLs still carry the {SERVER_IP} placeholder for the client to fill
    // in.
    Json::Value reply = client.session(server, true, report(k, "transfer", {a.size(), b.size()}), sender).json();
    ASSERT_EQ(reply["state"].asString(), "transfer");
    EXPECT_FALSE(reply["passive"].asBool());
    const std::string url0 = reply["file"][0]["url"].asString(), url1 = reply["file"][1]["url"].asString();
    EXPECT_NE(url0.find("{SERVER_IP}"), std::string::npos);
    EXPECT_EQ(reply["file"][1]["sent"].asUInt64(), 0u);
    EXPECT_EQ(reply["file"][0]["time"].asInt(), 1500000000);

    // Nothing is uploading yet: the receiver is still held.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // First file whole; second file cut short, then resumed from the "sent" the service reports.
    EXPECT_EQ(request("PUT", substitute(url0, server), a).status, 200);
    // Only 30000 of the 70000 bytes are sent. The PUT still answers 200 with a one-space body, and
    // the next sender report gives 30000 as the point to resume from.
    Result put = request("PUT", substitute(url1, server), b.substr(0, 30000));
    EXPECT_EQ(put.status, 200);
    EXPECT_EQ(put.body, " ");
    reply = client.session(server, true, report(k, "transfer", {a.size(), b.size()}), sender).json();
    ASSERT_EQ(reply["file"][1]["sent"].asUInt64(), 30000u);
    // A resume that would leave a hole, or run past the announced size, is refused.
    EXPECT_EQ(request("PUT", substitute(url1, server), "zz", {contentRange(40000, b.size())}).status, 416);
    EXPECT_EQ(
        request("PUT", substitute(url1, server), b.substr(30000) + "extra", {contentRange(30000, b.size())}).status,
        413);
    // The correct resume sends exactly the missing 40000 bytes from offset 30000, which completes
    // the file.
    EXPECT_EQ(request("PUT", substitute(url1, server), b.substr(30000), {contentRange(30000, b.size())}).status, 200);
    EXPECT_EQ(
        client.session(server, true, report(k, "complete", {a.size(), b.size()}), sender).json()["state"].asString(),
        "complete");

    // The sender has completed by now, so the held receiver report must have been answered; 10
    // seconds only caps the wait.
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const Json::Value recv = waiting.get();
    ASSERT_EQ(recv["state"].asString(), "transfer");
    EXPECT_EQ(recv["peer_device_id"].asString(), sender.id);
    EXPECT_EQ(recv["file"][1]["sent"].asUInt64(), 100u);  // the receiver's own offset
    // With no Range header, the whole first file comes back with 200.
    const Result whole = request("GET", substitute(recv["file"][0]["url"].asString(), server), "");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, a);
    // A resume from the receiver's own offset: bytes=100- gives 206 and the remaining 69900 bytes,
    // with the range end written as the size.
    const Result rest =
        request("GET", substitute(recv["file"][1]["url"].asString(), server), "", {"Range: bytes=100-"});
    EXPECT_EQ(rest.status, 206);
    EXPECT_EQ(rest.headers.at("content-range"), "bytes 100-70000/70000");
    EXPECT_EQ(rest.body, b.substr(100));
    EXPECT_EQ(request("GET", substitute(recv["file"][1]["url"].asString(), server), "").body, b);
    // A Range whose start is not a number is refused with 416 rather than ignored.
    EXPECT_EQ(request("GET", substitute(recv["file"][1]["url"].asString(), server), "", {"Range: bytes=x-"}).status,
              416);
    EXPECT_EQ(
        client.session(server, false, report(k, "complete", {a.size(), b.size()}), receiver).json()["state"].asString(),
        "complete");

    // The sender hears of the receipt through its push events.
    const Json::Value events = client.push("get", sender.token).json();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["action"].asString(), "peer_recv_completed");
    EXPECT_EQ(events[0]["key"].asString(), k);
    EXPECT_EQ(events[0]["peer_device_id"].asString(), receiver.id);
    // An upload key stays usable for further receivers.
    EXPECT_EQ(client.api("key/search/" + k, object(), receiver.token).json()["download_count"].asInt(), 1);
}

// The owner registering an upload key's own files again (a paused share taken up) continues from
// what the relay holds; anything else under that key is new contents and starts from nothing.
TEST(ServiceTransfer, UpdatingAnUploadWithItsOwnFilesKeepsWhatTheRelayHolds)
{
    ServiceProcess service;
    Client client(service);
    const Device sender = client.newDevice("sender"), other = client.newDevice("other");
    const std::string data = patterned(50000);
    // Builds a one-file key request in the given mode; a time of 0 or less leaves whatever time
    // keyRequest puts in.
    auto files = [](const std::string& mode, const std::string& name, uint64_t size, int64_t time) {
        Json::Value v = keyRequest(mode, {{name, size}});
        if (time > 0)
            v["file"][0]["time"] = Json::Int64(time);
        return v;
    };
    // Each case registers the key again with a file list, and kept says whether the 30000 bytes on
    // the relay should survive that.
    struct Case {
        const char* what;
        Json::Value again;
        bool kept;
    };
    // Only the first case repeats the original name, size, time 1500000000 and upload mode; each
    // other case changes exactly one of them.
    const std::vector<Case> cases = {
        {"the same file", files("upload", "a.bin", data.size(), 1500000000), true},
        {"another time", files("upload", "a.bin", data.size(), 1500000001), false},
        {"another size", files("upload", "a.bin", data.size() + 1, 1500000000), false},
        {"another name", files("upload", "b.bin", data.size(), 1500000000), false},
        {"another mode", files("hybrid", "a.bin", data.size(), 1500000000), false},
    };
    // Every case starts from a fresh key, so no case sees bytes stored by another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Json::Value key =
            client.api("key/create", files("upload", "a.bin", data.size(), 1500000000), sender.token).json();
        const std::string k = key["key"].asString(), server = key["server"].asString();
        ASSERT_EQ(k.size(), 6u);
        // Uploads 30000 of 50000 bytes and then cancels, which leaves a paused share with part of
        // the file on the relay.
        Json::Value reply = client.session(server, true, report(k, "transfer", {data.size()}), sender).json();
        ASSERT_EQ(request("PUT", substitute(reply["file"][0]["url"].asString(), server), data.substr(0, 30000)).status,
                  200);
        EXPECT_EQ(client.session(server, true, report(k, "cancel", {data.size()}), sender).status, 200);

        // Only the owner may update the key at all.
        EXPECT_EQ(client.api("key/update/" + k, c.again, other.token).status, 404);
        // The update keeps the key number and the link; only the file list behind them changes.
        const Result updated = client.api("key/update/" + k, c.again, sender.token);
        ASSERT_EQ(updated.status, 200);
        EXPECT_EQ(updated.json()["key"].asString(), k);
        EXPECT_EQ(updated.json()["link"].asString(), key["link"].asString());
        // The report must announce the size from the new list, which is one byte larger in the
        // size case.
        const uint64_t size = c.again["file"][0]["size"].asUInt64();
        reply = client.session(server, true, report(k, "transfer", {size}), sender).json();
        ASSERT_EQ(reply["state"].asString(), "transfer");
        EXPECT_EQ(reply["file"][0]["sent"].asUInt64(), c.kept ? 30000u : 0u);
        // Cases that start from 0 stop here. The kept case proves the held bytes are the right
        // ones by finishing the upload and reading it back whole.
        if (!c.kept)
            continue;
        const std::string url = substitute(reply["file"][0]["url"].asString(), server);
        ASSERT_EQ(request("PUT", url, data.substr(30000), {contentRange(30000, data.size())}).status, 200);
        EXPECT_EQ(client.session(server, true, report(k, "complete", {data.size()}), sender).json()["state"].asString(),
                  "complete");
        const Json::Value recv = client.session(server, false, report(k, "transfer", {0}), other).json();
        ASSERT_EQ(recv["state"].asString(), "transfer");
        // A plain comparison inside EXPECT_TRUE, so a mismatch does not print 50000 bytes of data.
        EXPECT_TRUE(request("GET", substitute(recv["file"][0]["url"].asString(), server), "").body == data);
    }
}

// A direct key moves no bytes through the service. It holds the sender's report until a receiver
// reports, then answers both sides with each other's role and address.
TEST(ServiceTransfer, DirectKeyPairsBothSessionsAndCannotBeUsedAgain)
{
    ServiceProcess service;
    Client client(service);
    const Device sender = client.newDevice("sender"), receiver = client.newDevice("receiver");
    const Json::Value key =
        client.api("key/create", keyRequest("direct", {{"a.txt", 10}, {"b.txt", 20}}), sender.token).json();
    const std::string k = key["key"].asString(), server = key["server"].asString();
    // A direct key lasts 600 seconds, against a full day for an upload key.
    EXPECT_NEAR(key["expires_time"].asInt64() - key["created_time"].asInt64(), 600, 1);

    // The sender's report is held until a receiver joins.
    auto held = std::async(std::launch::async, [&] {
        return client.session(server, true, report(k, "transfer", {10, 20}, 8000), sender);
    });
    EXPECT_EQ(held.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ASSERT_EQ(client.session(server, false, report(k, "query", {}), receiver).json()["state"].asString(), "query");
    // The receiver reports port 8888 and an offset of 5 in the second file; answering it also
    // releases the held sender.
    const Json::Value recv = client.session(server, false, report(k, "transfer", {0, 5}, 8888), receiver).json();
    const Json::Value send = held.get().json();
    ASSERT_EQ(send["state"].asString(), "transfer");
    ASSERT_EQ(recv["state"].asString(), "transfer");
    // The sender is passive, meaning the receiver connects to it, so both replies carry the same
    // URL on the sender's port 8000.
    EXPECT_TRUE(send["passive"].asBool());
    EXPECT_FALSE(recv["passive"].asBool());
    EXPECT_EQ(send["peer_device_id"].asString(), receiver.id);
    EXPECT_EQ(recv["peer_device_id"].asString(), sender.id);
    // URLs lead to the address the sender's report came from, not to the "device_ip" it claimed.
    const std::string url = recv["file"][0]["url"].asString();
    // 22 is the length of the prefix being compared.
    EXPECT_EQ(url.compare(0, 22, "http://127.0.0.1:8000/"), 0) << url;
    EXPECT_EQ(send["file"][0]["url"].asString(), url);
    EXPECT_EQ(recv["file"][1]["sent"].asUInt64(), 5u);

    EXPECT_EQ(client.session(server, false, report(k, "complete", {10, 20}), receiver).json()["state"].asString(),
              "complete");
    EXPECT_EQ(client.session(server, true, report(k, "complete", {10, 20}), sender).json()["state"].asString(),
              "complete");
    // Finished: the key is gone for every lookup.
    EXPECT_EQ(client.api("key/search/" + k, object(), receiver.token).status, 404);
    const Device third = client.newDevice("third");
    // The session route reports the removed key as the state wrong_key, where the API answered
    // 404.
    EXPECT_EQ(client.session(server, false, report(k, "transfer", {0, 0}), third).json()["state"].asString(),
              "wrong_key");
}

// A black list names the addresses a side failed to reach. The service then swaps which side
// connects, and fails the pairing once both directions are listed.
TEST(ServiceTransfer, BlackListedSenderTurnsTheRolesAround)
{
    ServiceProcess service;
    Client client(service);
    const Device sender = client.newDevice("sender"), receiver = client.newDevice("receiver");
    const Json::Value key = client.api("key/create", keyRequest("direct", {{"a.txt", 10}}), sender.token).json();
    const std::string k = key["key"].asString(), server = key["server"].asString();
    auto held = std::async(std::launch::async,
                           [&] { return client.session(server, true, report(k, "transfer", {10}, 8000), sender); });
    // The first pairing goes as in the direct test: the sender on 8000 is passive.
    Json::Value recv = client.session(server, false, report(k, "transfer", {0}, 8888), receiver).json();
    ASSERT_TRUE(held.get().json()["passive"].asBool());

    // The receiver could not connect: it retries with the sender's address on its black list.
    Json::Value retry = report(k, "transfer", {0}, 8888);
    // Entries are written as host:port, the same form the URLs use.
    retry["black_list"].append("127.0.0.1:8000");
    // The receiver's retry runs on its own thread and is held until the sender reports again on
    // the next line.
    auto second = std::async(std::launch::async, [&] { return client.session(server, false, retry, receiver); });
    const Json::Value send = client.session(server, true, report(k, "transfer", {10}, 8000), sender).json();
    recv = second.get().json();
    ASSERT_EQ(send["state"].asString(), "transfer");
    // The roles swap: the sender now connects out to the receiver's port 8888, so its URL names
    // that port.
    EXPECT_FALSE(send["passive"].asBool());
    EXPECT_TRUE(recv["passive"].asBool());
    EXPECT_EQ(send["file"][0]["url"].asString().compare(0, 22, "http://127.0.0.1:8888/"), 0);

    // Both directions black-listed: no direct route is left.
    retry["black_list"].append("127.0.0.1:8888");
    Json::Value senderRetry = report(k, "transfer", {10}, 8000);
    senderRetry["black_list"].append("127.0.0.1:8888");
    auto third = std::async(std::launch::async, [&] { return client.session(server, false, retry, receiver); });
    const Json::Value failed = client.session(server, true, senderRetry, sender).json();
    EXPECT_EQ(failed["state"].asString(), "fail");
    // no_retry tells the sender not to try again, and the receiver's held retry also ends in fail.
    EXPECT_TRUE(failed["no_retry"].asBool());
    EXPECT_EQ(third.get().json()["state"].asString(), "fail");
}

// A sender's cancel ends its own held transfer report and makes the key answer cancel to a
// receiver that comes later.
TEST(ServiceTransfer, SenderCancelReachesTheWaitingReceiver)
{
    ServiceProcess service;
    Client client(service);
    const Device sender = client.newDevice("sender"), receiver = client.newDevice("receiver");
    const Json::Value key = client.api("key/create", keyRequest("direct", {{"a.txt", 10}}), sender.token).json();
    const std::string k = key["key"].asString(), server = key["server"].asString();
    auto held = std::async(std::launch::async,
                           [&] { return client.session(server, true, report(k, "transfer", {10}, 8000), sender); });
    // 200 ms lets the held report reach the service first, so the cancel meets a waiting session.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(client.session(server, true, report(k, "cancel", {10}), sender).json()["state"].asString(), "cancel");
    EXPECT_EQ(held.get().json()["state"].asString(), "cancel");
    EXPECT_EQ(client.session(server, false, report(k, "transfer", {0}), receiver).json()["state"].asString(), "cancel");
}

TEST(ServiceTransfer, HybridRunsRelayAndDirectSessionsSideBySide)
{
    ServiceProcess service;
    Client client(service);
    const Device sender = client.newDevice("sender"), receiver = client.newDevice("receiver");
    const std::string data = "hybrid bytes";
    const Json::Value key =
        client.api("key/create", keyRequest("hybrid", {{"h.txt", data.size()}}), sender.token).json();
    const std::string k = key["key"].asString(), server = key["server"].asString();
    EXPECT_EQ(client.api("key/search/" + k, object(), receiver.token).json()["mode"].asString(), "hybrid");

    // The sender's direct session waits for a peer; its main session goes to the relay at once.
    auto direct = std::async(std::launch::async, [&] {
        // direct=true makes this the sender's direct session on port 8000, kept apart from its
        // main session below.
        return client.session(server, true, report(k, "transfer", {data.size()}, 8000, true), sender);
    });
    // The main report is answered at once with a relay URL, while the direct one stays held.
    const Json::Value main = client.session(server, true, report(k, "transfer", {data.size()}), sender).json();
    ASSERT_EQ(main["state"].asString(), "transfer");
    const std::string relayUrl = main["file"][0]["url"].asString();
    EXPECT_NE(relayUrl.find("{SERVER_IP}"), std::string::npos);
    EXPECT_EQ(request("PUT", substitute(relayUrl, server), data).status, 200);
    EXPECT_EQ(client.session(server, true, report(k, "complete", {data.size()}), sender).json()["state"].asString(),
              "complete");
    // Relay done and no peer came: the sender cancels its direct session (still held by then).
    EXPECT_EQ(direct.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // The cancel carries direct=true and port 8000 like the held report, and that held report then
    // answers cancel as well.
    EXPECT_EQ(
        client.session(server, true, report(k, "cancel", {data.size()}, 8000, true), sender).json()["state"].asString(),
        "cancel");
    EXPECT_EQ(direct.get().json()["state"].asString(), "cancel");

    // The receiver tries direct first, is turned away quietly, and takes the relay.
    const Json::Value tryDirect =
        client.session(server, false, report(k, "transfer", {0}, 8888, true), receiver).json();
    // fail comes as a state in the reply, and a plain relay report for the same key still works
    // afterwards.
    EXPECT_EQ(tryDirect["state"].asString(), "fail");
    const Json::Value viaRelay = client.session(server, false, report(k, "transfer", {0}), receiver).json();
    ASSERT_EQ(viaRelay["state"].asString(), "transfer");
    EXPECT_EQ(request("GET", substitute(viaRelay["file"][0]["url"].asString(), server), "").body, data);
}

TEST(ServiceTransfer, UnknownKeysAreRateLimitedPerDeviceAndAddress)
{
    // The limit is 3 unknown-key lookups per 60-second window.
    ServiceProcess service({{"--lookup-limit", "3", "--lookup-window", "60"}, "", ""});
    Client client(service);
    const Device sender = client.newDevice("sender"), guesser = client.newDevice("guesser");
    const std::string k =
        client.api("key/create", keyRequest("upload", {{"a", 1}}), sender.token).json()["key"].asString();
    // A key is six digits, so this picks a wrong one that cannot equal the real key.
    const std::string wrong = k == "000000" ? "000001" : "000000";
    // Three misses answer 404; the fourth is over the limit of 3 and gets 429.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client.api("key/search/" + wrong, object(), guesser.token).status, 404);
    EXPECT_EQ(client.api("key/search/" + wrong, object(), guesser.token).status, 429);
    // Even a real key is refused while over the limit, and so are file-server lookups.
    EXPECT_EQ(client.api("key/search/" + k, object(), guesser.token).status, 429);
    const std::string server = service.baseUrl() + "/file/v1/";
    // The file server shares the same count, so a session query from the same device is refused
    // too.
    EXPECT_EQ(client.session(server, false, report(k, "query", {}), guesser).status, 429);
}

TEST(ServiceTransfer, KeysExpireAndTheirRelayedFilesAreDeleted)
{
    // Keys live 2 seconds and are swept every second, so the whole test needs only a few seconds.
    ServiceProcess service({{"--key-ttl", "2", "--sweep-interval", "1"}, "", ""});
    Client client(service);
    const Device sender = client.newDevice("sender"), receiver = client.newDevice("receiver");
    Json::Value req = keyRequest("upload", {{"a.txt", 4}});
    // The request's timeout sets this key's lifetime, seen as exactly 2 seconds between its
    // stamps.
    req["timeout"] = 2;
    const Json::Value key = client.api("key/create", req, sender.token).json();
    const std::string k = key["key"].asString(), server = key["server"].asString();
    EXPECT_EQ(key["expires_time"].asInt64() - key["created_time"].asInt64(), 2);
    const Json::Value reply = client.session(server, true, report(k, "transfer", {4}), sender).json();
    const std::string url = substitute(reply["file"][0]["url"].asString(), server);
    ASSERT_EQ(request("PUT", url, "abcd").status, 200);
    // Relayed bytes are kept in the relay folder under the data directory, which must exist once a
    // PUT has landed.
    const std::string relayDir = service.dataDir() + "/relay";
    struct stat st {};
    ASSERT_EQ(::stat(relayDir.c_str(), &st), 0);
    const std::string direct =
        client.api("key/create", keyRequest("direct", {{"b", 1}}), sender.token).json()["key"].asString();

    // A direct key held by nobody answers "no_request" to its sender when it runs out.
    const Json::Value late = client.session(server, true, report(direct, "transfer", {1}), sender, 10).json();
    EXPECT_EQ(late["state"].asString(), "no_request");
    // The extra 1.5 seconds lets a one-second sweep run after the 2-second lifetime.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Swept, but remembered as expired: a late receiver is told so, and the link page too.
    for (const std::string& gone : {k, direct}) {
        const Result late = client.api("key/search/" + gone, object(), receiver.token);
        EXPECT_EQ(late.status, 410) << gone;
        EXPECT_EQ(late.json()["error"].asString(), "key expired");
    }
    // 999999 stands in as a number never handed out unless one of the two keys drew it; it shows
    // that expired keys answer 410 while unknown ones answer 404.
    if (k != "999999" && direct != "999999") {
        EXPECT_EQ(client.api("key/search/999999", object(), receiver.token).status, 404);
    }
    EXPECT_EQ(request("GET", key["link"].asString(), "").status, 410);
    // The relay URL of the expired upload answers 404, not 410.
    EXPECT_EQ(request("GET", url, "").status, 404);
    size_t left = 0;
    // Deleting the files may trail the sweep, so the folder is polled up to 30 times, 200 ms apart
    // (about six seconds). Only entries not starting with a dot are counted, which skips . and ..
    for (int i = 0; i < 30; ++i) {
        left = 0;
        if (DIR* dir = opendir(relayDir.c_str())) {
            while (dirent* e = readdir(dir))
                left += e->d_name[0] != '.';
            closedir(dir);
        }
        if (left == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(left, 0u);
}

// A serving side that names its key is reached over https and pinned by that key; a malformed key
// counts as none (plain http, as for an older client).
TEST(ServiceTransfer, ServingSidesKeyTravelsToThePeerWithAnHttpsUrl)
{
    ServiceProcess service;
    Client client(service);
    const Device sender = client.newDevice("sender"), receiver = client.newDevice("receiver");
    // Sent as the serving side's tls_key, and expected back unchanged at the receiver as
    // peer_tls_key.
    const std::string hash = "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80=";
    struct Case {
        std::string sent;
        bool https;
    };
    // The cases are a usable key, text that is not a key, and no tls_key field at all.
    for (const Case& c : {Case{hash, true}, Case{"not a key", false}, Case{"", false}}) {
        const Json::Value key = client.api("key/create", keyRequest("direct", {{"a.txt", 10}}), sender.token).json();
        const std::string k = key["key"].asString(), server = key["server"].asString();
        Json::Value mine = report(k, "transfer", {10}, 8000);
        // An empty c.sent leaves the field out rather than sending an empty string.
        if (!c.sent.empty())
            mine["tls_key"] = c.sent;
        auto held = std::async(std::launch::async, [&] { return client.session(server, true, mine, sender); });
        const Json::Value recv = client.session(server, false, report(k, "transfer", {0}, 8888), receiver).json();
        ASSERT_EQ(held.get().json()["state"].asString(), "transfer");
        ASSERT_EQ(recv["state"].asString(), "transfer") << c.sent;
        const std::string url = recv["file"][0]["url"].asString();
        if (c.https) {
            // 23 and 22 are the lengths of the https and http prefixes being compared.
            EXPECT_EQ(url.compare(0, 23, "https://127.0.0.1:8000/"), 0) << url;
            EXPECT_EQ(recv["peer_tls_key"].asString(), hash);
        } else {
            EXPECT_EQ(url.compare(0, 22, "http://127.0.0.1:8000/"), 0) << url;
            EXPECT_FALSE(recv.isMember("peer_tls_key")) << c.sent;
        }
        // Both sides cancel, ending this case's sessions before the next case pairs again on ports
        // 8000 and 8888.
        client.session(server, false, report(k, "cancel", {0}), receiver);
        client.session(server, true, report(k, "cancel", {10}), sender);
    }
}

// Behind a TLS front end (--public-url https://...), every address handed out says https, the
// relay's included.
TEST(ServiceTransfer, BehindATlsFrontEveryHandedOutUrlSaysHttps)
{
    ServiceProcess service(ServiceProcess::Options{{"--public-url", "https://files.example:8443"}, "", ""});
    Client client(service);
    const Device sender = client.newDevice("sender");
    const Json::Value key = client.api("key/create", keyRequest("upload", {{"a.txt", 10}}), sender.token).json();
    // The server address and the link use the public URL, while the session below still goes to
    // baseUrl.
    EXPECT_EQ(key["server"].asString(), "https://files.example:8443/file/v1/");
    EXPECT_EQ(key["link"].asString().compare(0, 8, "https://"), 0) << key["link"].asString();
    const Json::Value reply =
        client.session(service.baseUrl() + "/file/v1/", true, report(key["key"].asString(), "transfer", {10}), sender)
            .json();
    const std::string url = reply["file"][0]["url"].asString();
    // The relay URL keeps the {SERVER_IP} placeholder, but its scheme follows the public URL; 29
    // is the length of the prefix.
    EXPECT_EQ(url.compare(0, 29, "https://{SERVER_IP}/relay/v1/"), 0) << url;
}
