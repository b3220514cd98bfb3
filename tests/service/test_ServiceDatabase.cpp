/*
 * Tests how the service binary behaves against the database named by --database. They cover a
 * start against an unreachable or malformed address, a PostgreSQL cluster stopped and restarted
 * under a running service, and two processes sharing one database while creating keys at the same
 * moment. Each test starts its own processes through runService or ServiceProcess and talks to
 * them over HTTP with Client. The PostgreSQL cases take a fresh database either from a private
 * cluster they may stop, or from the shared one.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "ServiceRun.h"
#include "SessionBodies.h"
#include "TestHttp.h"
#include "support/PostgresCluster.h"
#include "support/ServiceProcess.h"
#include "support/TempDir.h"

using namespace TestHttp;
using TestSupport::PostgresCluster;
using TestSupport::ServiceProcess;

TEST(ServiceDatabase, UnreachableOrMalformedDatabaseStopsTheStartWithTheReason)
{
    TestSupport::TempDir temp;
    // The socket directory does not exist, so the connection fails; a failed connection ends the
    // start with status 1, apart from the status 2 given to a malformed argument below.
    const Outcome unreachable =
        runService({"--port", "0", "--partner-port", "0", "--data-dir", temp.file("data"), "--database",
                    "postgresql://trovanti:s3cret@/service?host=" + temp.file("no-such-socket-dir")});
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_NE(unreachable.output.find("cannot connect to postgresql://"), std::string::npos) << unreachable.output;
    EXPECT_EQ(unreachable.output.find("s3cret"), std::string::npos) << "the password is not printed";
    // The missing "listening on" shows the start stops before the service ever reports it is
    // listening.
    EXPECT_EQ(unreachable.output.find("listening on"), std::string::npos);

    // Only the scheme is wrong here, so the refusal comes from argument checking, with exit status
    // 2.
    const Outcome malformed = runService({"--data-dir", temp.file("data"), "--database", "mysql://x/y"});
    EXPECT_EQ(malformed.status, 2);
    EXPECT_NE(malformed.output.find("--database takes sqlite:PATH or postgresql://"), std::string::npos)
        << malformed.output;
}

TEST(ServiceDatabase, LostDatabaseAnswers503WithRetryAfterAndRecoversByItself)
{
    PostgresCluster cluster;  // its own: this test stops it
    ServiceProcess::Options o;
    o.database = cluster.freshDatabase();
    ServiceProcess service(o);
    Client client(service);
    const Device sender = client.newDevice("sender"), target = client.newDevice("target");
    Json::Value create = keyRequest("upload", {{"a.bin", 10}});
    const std::string key = client.api("key/create", create, sender.token).json()["key"].asString();
    ASSERT_EQ(key.size(), 6u);
    // The push event is stored before the outage so that it can be read back once the database
    // returns.
    ASSERT_EQ(client.api("key/push/" + key + "/" + target.id, Json::Value(Json::objectValue), sender.token).status,
              200);

    // While the cluster is down, each database-backed answer checked here is 503 with a
    // Retry-After header, and /health reports 503 as well.
    cluster.stop();
    const Result away = client.api("key/search/" + key, Json::Value(Json::objectValue), target.token);
    EXPECT_EQ(away.status, 503) << away.body;
    EXPECT_EQ(away.headers.count("retry-after"), 1u);
    EXPECT_EQ(request("GET", service.baseUrl() + "/health", "").status, 503);
    // Nothing is mistaken for "unknown": a device whose token cannot be checked is not refused.
    EXPECT_EQ(client.api("device/update", Json::Value(Json::objectValue), sender.token).status, 503);

    // Recovery is polled every 200 ms for up to 20 s, so the same running process must reconnect
    // with no restart.
    cluster.start();
    Result back;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        back = client.api("key/search/" + key, Json::Value(Json::objectValue), target.token);
    } while (back.status == 503 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(back.status, 200) << back.body;
    EXPECT_EQ(back.json()["key"].asString(), key);
    // The event stored before the outage survives it and is handed out as exactly one entry.
    const Json::Value events = client.push("get", target.token).json();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["key"].asString(), key);
    EXPECT_EQ(request("GET", service.baseUrl() + "/health", "").status, 200);
}

TEST(ServiceDatabase, KeysCreatedAtOnceOnTwoInstancesAreAllDifferent)
{
    // Eight threads each create 15 keys, 120 in all, with even threads going through A and odd
    // ones through B.
    const std::string database = PostgresCluster::shared().freshDatabase();
    ServiceProcess::Options o;
    o.database = database;
    ServiceProcess a(o), b(o);
    Client viaA(a), viaB(b);
    const Device d = viaA.newDevice();
    Json::Value create = keyRequest("direct", {{"a.bin", 10}});
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::vector<std::string> keys;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                const Result r = (t % 2 ? viaB : viaA).api("key/create", create, d.token);
                std::lock_guard<std::mutex> lock(mutex);
                // A failure is recorded as "status N", so any failure breaks the six-character
                // check below, and repeated failures also shrink the distinct count.
                keys.push_back(r.status == 200 ? r.json()["key"].asString() : "status " + std::to_string(r.status));
            }
        });
    for (auto& t : threads)
        t.join();
    // Equal sizes of the set and the vector mean no two of the 120 keys matched, across both
    // instances.
    const std::set<std::string> distinct(keys.begin(), keys.end());
    EXPECT_EQ(distinct.size(), keys.size());
    for (const std::string& k : distinct)
        EXPECT_EQ(k.size(), 6u) << k;
}
