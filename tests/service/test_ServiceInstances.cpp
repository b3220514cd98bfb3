/*
 * Tests that two service processes sharing one PostgreSQL database and one relay folder answer as
 * one service. Push events stored through one wake polls on the other, and unknown-key lookups are
 * counted together, with SQLite keeping those counts over a restart. A receiver on one instance
 * streams an upload still arriving through the other, expired keys are swept once between the two,
 * the two sides of a direct transfer pair up on either instance, and per-device bounds release
 * keys that the other instance swept. TwoInstances builds such a pair and maps file-server
 * addresses from A to B; streaming uses Valve to hold back the upload.
 */
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

#include "RelayFixtures.h"
#include "SessionBodies.h"
#include "TestHttp.h"
#include "support/PostgresCluster.h"
#include "support/ServiceProcess.h"
#include "support/TempDir.h"

using namespace TestHttp;
using TestSupport::PostgresCluster;
using TestSupport::ServiceProcess;
using Clock = std::chrono::steady_clock;

namespace {

// Two instances on one PostgreSQL database and one relay folder, as behind a load balancer.
struct TwoInstances {
    // Members are initialised in declaration order, so shared and database exist before a and b
    // call options(), which reads both.
    TestSupport::TempDir shared{"trovanti-instances"};
    std::string database = PostgresCluster::shared().freshDatabase();
    ServiceProcess a{options()};
    ServiceProcess b{options()};

    // Both instances get the same database and the same relay folder, as instances behind a load
    // balancer would.
    ServiceProcess::Options options() const
    {
        ServiceProcess::Options o;
        o.database = database;
        o.extraArgs = {"--relay-dir", shared.file("relay")};
        return o;
    }
    // The same file-server address on instance B.
    std::string onB(const std::string& serverOfA) const
    {
        return std::regex_replace(serverOfA, std::regex(":" + std::to_string(a.port()) + "/"),
                                  ":" + std::to_string(b.port()) + "/");
    }
};

// Counts the non-overlapping matches of what in text.
size_t count(const std::string& text, const std::regex& what)
{
    return static_cast<size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), what), std::sregex_iterator()));
}

}  // namespace

TEST(ServiceInstances, APushStoredThroughOneInstanceWakesALongPollOnTheOther)
{
    TwoInstances pair;
    Client viaA(pair.a), viaB(pair.b);
    const Device sender = viaA.newDevice("sender"), target = viaB.newDevice("target");
    Json::Value create = keyRequest("hybrid", {{"photo.jpg", 1234}});
    const std::string key = viaA.api("key/create", create, sender.token).json()["key"].asString();
    ASSERT_EQ(key.size(), 6u);

    // Three rounds show the waking repeats, not only for the first poll.
    for (int round = 0; round < 3; ++round) {
        auto sub = std::async(std::launch::async, [&] { return viaB.push("sub", target.token); });
        // Staying unanswered for 400 ms shows the poll on B is really waiting before the push is
        // made on A.
        ASSERT_EQ(sub.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);  // waiting on B
        ASSERT_EQ(viaA.api("key/push/" + key + "/" + target.id, Json::Value(Json::objectValue), sender.token).status,
                  200);
        const auto pushed = Clock::now();
        ASSERT_EQ(sub.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        const auto delay = Clock::now() - pushed;
        const Result woke = sub.get();
        EXPECT_EQ(woke.status, 200);
        EXPECT_EQ(woke.json()["key"].asString(), key);
        // The push through A must wake B's poll within a second.
        EXPECT_LT(delay, std::chrono::seconds(1));
        // Handed out once, whichever instance is asked.
        EXPECT_EQ(viaA.push("get", target.token).json().size(), 1u);
        EXPECT_EQ(viaB.push("get", target.token).json().size(), 0u);
    }
}

TEST(ServiceInstances, UnknownKeyLookupsCountAcrossInstances)
{
    TwoInstances pair;
    Client viaA(pair.a), viaB(pair.b);
    const Device d = viaA.newDevice();
    // The lookups alternate, so each instance sees only 10 of the 20; the refusal that follows on
    // both shows they add to one count.
    for (int i = 0; i < 20; ++i) {
        const Client& via = i % 2 ? viaB : viaA;
        EXPECT_EQ(via.api("key/search/" + std::to_string(900000 + i), Json::Value(Json::objectValue), d.token).status,
                  404)
            << i;
    }
    for (const Client* via : {&viaA, &viaB}) {
        const Result refused = via->api("key/search/900100", Json::Value(Json::objectValue), d.token);
        EXPECT_EQ(refused.status, 429);
        EXPECT_EQ(refused.headers.count("retry-after"), 1u);
    }
}

TEST(ServiceInstances, UnknownKeyLookupsStayCountedOverARestart)
{
    ServiceProcess service;  // SQLite: the counts live in its file too
    Client client(service);
    const Device d = client.newDevice();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(
            client.api("key/search/" + std::to_string(910000 + i), Json::Value(Json::objectValue), d.token).status,
            404);
    // The restart clears anything held in memory, so the 429 afterwards comes from the counts kept
    // in the database file.
    service.restart();
    EXPECT_EQ(client.api("key/search/910100", Json::Value(Json::objectValue), d.token).status, 429);
}

TEST(ServiceInstances, AReceiverOnOneInstanceFollowsAnUploadArrivingThroughTheOther)
{
    TwoInstances pair;
    Client viaA(pair.a), viaB(pair.b);
    // 3 MiB of patterned data, so that a misplaced byte changes the result.
    const std::string data = pattern(3 << 20, 88172645u);
    const Device sender = viaA.newDevice("sender"), receiver = viaB.newDevice("receiver");
    Json::Value create = keyRequest("upload", {{"big.bin", data.size()}});
    const Json::Value created = viaA.api("key/create", create, sender.token).json();
    const std::string key = created["key"].asString(), serverA = created["server"].asString();
    const std::string serverB = pair.onB(serverA);
    ASSERT_NE(serverA, serverB);
    const Json::Value sending = viaA.session(serverA, true, report(key, "transfer", data.size()), sender).json();
    const std::string writeUrl = substitute(sending["file"][0]["url"].asString(), serverA);

    // The receiver waits on B until the upload begins on A.
    auto asked = std::async(std::launch::async,
                            [&] { return viaB.session(serverB, false, report(key, "transfer", 0), receiver, 60); });
    EXPECT_EQ(asked.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
    Valve valve(data);
    auto put = std::async(std::launch::async, [&] {
        return putStream(writeUrl, data.size(), [&](char* b, size_t n) { return valve.produce(b, n); });
    });
    // The valve lets only the first MiB through; the rest of the upload is held back.
    valve.open(1 << 20);
    ASSERT_EQ(asked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const Json::Value reply = asked.get().json();
    ASSERT_EQ(reply["state"].asString(), "transfer") << reply;
    const std::string readUrl = substitute(reply["file"][0]["url"].asString(), serverB);
    ASSERT_NE(readUrl.find(":" + std::to_string(pair.b.port()) + "/"), std::string::npos);

    std::mutex mutex;
    std::condition_variable grew;
    std::string got;
    auto download = std::async(std::launch::async, [&] {
        return getStream(readUrl, [&](const char* p, size_t n) {
            std::lock_guard<std::mutex> lock(mutex);
            got.append(p, n);
            grew.notify_all();
        });
    });
    {
        // B serves what A stored while A is still receiving the rest.
        std::unique_lock<std::mutex> lock(mutex);
        // B must deliver the first MiB while A is still waiting for the rest, and exactly 1 MiB
        // shows nothing beyond what was released.
        ASSERT_TRUE(grew.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() >= (1u << 20); }));
        EXPECT_EQ(got.size(), 1u << 20);
    }
    // Releasing the rest lets the upload and the download through B both finish.
    valve.open(data.size());
    EXPECT_EQ(put.get().status, 200);
    const Result fetched = download.get();
    EXPECT_EQ(fetched.status, 200);
    EXPECT_TRUE(got == data);
    EXPECT_EQ(viaB.session(serverB, false, report(key, "complete", data.size()), receiver).json()["state"].asString(),
              "complete");
}

TEST(ServiceInstances, ExpiredKeysAreSweptOnceWhenEveryInstanceSweeps)
{
    TestSupport::TempDir shared("trovanti-instances");
    const std::string database = PostgresCluster::shared().freshDatabase();
    ServiceProcess::Options o;
    o.database = database;
    // Keys live 1 second and both instances sweep every second, so both race to remove the same
    // six keys.
    o.extraArgs = {"--relay-dir", shared.file("relay"), "--sweep-interval", "1", "--key-ttl", "1"};
    ServiceProcess a(o), b(o);
    Client viaA(a), viaB(b);
    const Device d = viaA.newDevice();
    Json::Value create = keyRequest("hybrid", {{"a.bin", 10}});
    std::vector<std::string> keys;
    for (int i = 0; i < 6; ++i) {
        const Json::Value created = (i % 2 ? viaB : viaA).api("key/create", create, d.token).json();
        keys.push_back(created["key"].asString());
        ASSERT_EQ(keys.back().size(), 6u);
    }
    // Each sweep logs "removed N expired key"; swept() adds up N across both logs.
    const std::regex removed(R"(removed (\d+) expired key)");
    auto swept = [&] {
        size_t total = 0;
        for (const ServiceProcess* s : {&a, &b}) {
            const std::string log = s->log();
            for (auto it = std::sregex_iterator(log.begin(), log.end(), removed); it != std::sregex_iterator(); ++it)
                total += std::stoul((*it)[1]);
        }
        return total;
    };
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    // Waits for up to 15 s until all six keys have been counted.
    while (swept() < keys.size() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The extra 1.5 s lets both instances sweep again; if the total still equals six, no key was
    // removed twice.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // both instances swept again meanwhile
    EXPECT_EQ(swept(), keys.size());
    EXPECT_GE(count(a.log() + b.log(), removed), 1u);
    // Swept keys are remembered as expired for a while.
    for (const std::string& k : keys)
        EXPECT_EQ(viaA.api("key/search/" + k, Json::Value(Json::objectValue), d.token).status, 410);
}

TEST(ServiceInstances, TheTwoSidesOfADirectTransferPairWhicheverInstanceEachReaches)
{
    TwoInstances pair;
    Client viaA(pair.a), viaB(pair.b);
    const Device sender = viaA.newDevice("sender"), receiver = viaB.newDevice("receiver");
    Json::Value create = keyRequest("direct", {{"a.txt", 10}});
    const Json::Value created = viaA.api("key/create", create, sender.token).json();
    const std::string key = created["key"].asString(), serverA = created["server"].asString();
    const std::string serverB = pair.onB(serverA);
    // A session report with listen_port added, telling the service where that side listens.
    auto withPort = [&](const std::string& state, uint64_t size, int port) {
        Json::Value v = report(key, state, size);
        v["listen_port"] = port;
        return v;
    };

    for (int round = 0; round < 2; ++round) {
        // The sender waits on A; the receiver joins on B; both learn the same route. In the second
        // round the receiver comes back (its pass failed) and the sender, told it sent, serves again.
        auto held = std::async(std::launch::async, [&] {
            // In round two the sender reports "complete" after the receiver's failed pass, yet it
            // is answered "transfer" again.
            return viaA.session(serverA, true, withPort(round == 0 ? "transfer" : "complete", 10, 8000), sender);
        });
        EXPECT_EQ(held.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
        const auto joined = Clock::now();
        const Json::Value recv = viaB.session(serverB, false, withPort("transfer", 0, 8888), receiver).json();
        ASSERT_EQ(held.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_LT(Clock::now() - joined, std::chrono::seconds(2));
        const Json::Value send = held.get().json();
        ASSERT_EQ(send["state"].asString(), "transfer") << send;
        ASSERT_EQ(recv["state"].asString(), "transfer") << recv;
        EXPECT_TRUE(send["passive"].asBool());
        EXPECT_FALSE(recv["passive"].asBool());
        EXPECT_EQ(send["peer_device_id"].asString(), receiver.id);
        EXPECT_EQ(recv["peer_device_id"].asString(), sender.id);
        EXPECT_EQ(recv["file"][0]["url"].asString().compare(0, 22, "http://127.0.0.1:8000/"), 0) << recv;
        EXPECT_EQ(send["file"][0]["url"].asString(), recv["file"][0]["url"].asString());
    }

    // The sender's "complete" waits on A for the receiver's word on B.
    auto sent = std::async(std::launch::async,
                           [&] { return viaA.session(serverA, true, withPort("complete", 10, 8000), sender); });
    EXPECT_EQ(sent.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
    EXPECT_EQ(viaB.session(serverB, false, report(key, "complete", 10), receiver).json()["state"].asString(),
              "complete");
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(sent.get().json()["state"].asString(), "complete");
    // Once both sides report complete, the key is gone, so searching for it gives 404.
    EXPECT_EQ(viaB.api("key/search/" + key, Json::Value(Json::objectValue), receiver.token).status, 404);
    const Json::Value events = viaB.push("get", sender.token).json();
    ASSERT_EQ(events.size(), 1u);
    // The sender, asking through B, gets one event telling it the receiver finished.
    EXPECT_EQ(events[0]["action"].asString(), "peer_recv_completed");
}

TEST(ServiceInstances, KeysSweptByAnotherInstanceNoLongerCountAgainstTheBounds)
{
    TestSupport::TempDir shared("trovanti-instances");
    ServiceProcess::Options o;
    o.database = PostgresCluster::shared().freshDatabase();
    // Keys live 1 second and each device may hold at most 2 live keys.
    o.extraArgs = {"--relay-dir", shared.file("relay"), "--key-ttl", "1", "--live-keys-per-device", "2"};
    ServiceProcess::Options sweeping = o;
    sweeping.extraArgs.insert(sweeping.extraArgs.end(), {"--sweep-interval", "1"});
    // A sweeps every second and B every three, so A removes the keys first.
    ServiceProcess a(sweeping);  // sweeps every second
    o.extraArgs.insert(o.extraArgs.end(), {"--sweep-interval", "3"});
    ServiceProcess b(o);  // comes second: finds nothing left to claim
    Client viaA(a), viaB(b);
    const Device d = viaB.newDevice();
    Json::Value create = keyRequest("direct", {{"a.bin", 10}});
    EXPECT_EQ(viaB.api("key/create", create, d.token).status, 200);
    EXPECT_EQ(viaB.api("key/create", create, d.token).status, 200);
    // The third key passes the bound of 2 and is refused with 429.
    EXPECT_EQ(viaB.api("key/create", create, d.token).status, 429);
    // A removes both keys; once B has swept too, they no longer hold B's bound.
    Result again;
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    // Retried every 500 ms for up to 15 s until B stops counting the keys A removed.
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        again = viaB.api("key/create", create, d.token);
    } while (again.status == 429 && Clock::now() < deadline);
    EXPECT_EQ(again.status, 200) << again.body;
    // Both keys were removed by A, in a single sweep.
    EXPECT_NE(a.log().find("removed 2 expired key"), std::string::npos) << a.log();
}
