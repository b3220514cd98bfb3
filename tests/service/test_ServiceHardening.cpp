/*
 * Tests the service's defences against abandoned uploads, misuse of relay URLs, idle or slow
 * connections, oversized or too many buffered bodies, unbounded analytics counters, uploads beyond
 * free space or quota, and malformed partner shares. Each test starts its own ServiceProcess with
 * the option under test, then drives it through Client sessions, plain requests and RawSocket
 * connections that send raw HTTP bytes. Small helpers in the anonymous namespace build bodies and
 * Content-Range header lines, count directory entries and measure elapsed time.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "RawSocket.h"
#include "SessionBodies.h"
#include "TestHttp.h"
#include "support/ServiceProcess.h"

using namespace TestHttp;
using TestSupport::ServiceProcess;
using Clock = std::chrono::steady_clock;

namespace {

// An empty JSON object, for calls whose body carries nothing.
Json::Value object() { return Json::Value(Json::objectValue); }

// The key of one file, "a.bin".
Json::Value keyRequest(const std::string& mode, uint64_t size) { return TestHttp::keyRequest(mode, {{"a.bin", size}}); }

// Builds a header line for request's header list, e.g. "Content-Range: bytes 4-10/10".
std::string range(const std::string& value) { return "Content-Range: " + value; }

// Counts the names in dir that do not start with '.', which skips "." and ".." as well as hidden
// names; a directory that cannot be opened counts as 0.
size_t entries(const std::string& dir)
{
    size_t n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Elapsed time in seconds as a double, so bounds such as 5.0 compare directly.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

TEST(ServiceHardening, AbandonedUploadEndsTheWaitingReceiverAndTheSenderMayResume)
{
    // An abandon timeout of 2 seconds, with the other two option fields left empty.
    ServiceProcess service({{"--abandon-timeout", "2"}, "", ""});
    Client client(service);
    const Device sender = client.newDevice("sender"), receiver = client.newDevice("receiver");
    const std::string data = "0123456789";
    const Json::Value key = client.api("key/create", keyRequest("upload", data.size()), sender.token).json();
    const std::string k = key["key"].asString(), server = key["server"].asString();
    Json::Value reply = client.session(server, true, sessionReport(k, "transfer", {data.size()}), sender).json();
    const std::string url = substitute(reply["file"][0]["url"].asString(), server);
    // Only the first 4 of the 10 bytes are written, and then the sender stays silent.
    ASSERT_EQ(request("PUT", url, data.substr(0, 4)).status, 200);

    // The sender falls silent: the waiting receiver is told within the abandon time, not at expiry.
    const auto start = Clock::now();
    // The receiver is prepared to wait 30 s, so an answer within 10 s comes from the 2-second
    // abandon timeout and not from the wait running out.
    Json::Value recv = client.session(server, false, sessionReport(k, "transfer", {0}), receiver, 30).json();
    EXPECT_EQ(recv["state"].asString(), "fail");
    EXPECT_TRUE(recv["no_retry"].asBool());
    EXPECT_LT(secondsSince(start), 10.0);
    // A receiver coming later hears it at once.
    const auto again = Clock::now();
    EXPECT_EQ(client.session(server, false, sessionReport(k, "transfer", {0}), receiver, 30).json()["state"].asString(),
              "fail");
    EXPECT_LT(secondsSince(again), 5.0);  // not held until the key expires

    // The same sender comes back and resumes where the relay stopped.
    reply = client.session(server, true, sessionReport(k, "transfer", {data.size()}), sender).json();
    // The relay kept the 4 bytes already written, so sent reports 4 and the resume starts at byte
    // 4.
    ASSERT_EQ(reply["file"][0]["sent"].asUInt64(), 4u);
    // The receiver waits in the background so that it sees the upload finish rather than the
    // earlier failure.
    auto waiting = std::async(std::launch::async, [&] {
        return client.session(server, false, sessionReport(k, "transfer", {0}), receiver, 30).json();
    });
    // In this form the end equals the total: bytes 4 up to 10 are the remaining 6 bytes "456789",
    // the same form used by "bytes 0-10/11" and "bytes 10-10/10" below.
    ASSERT_EQ(request("PUT", url, data.substr(4), {range("bytes 4-10/10")}).status, 200);
    EXPECT_EQ(
        client.session(server, true, sessionReport(k, "complete", {data.size()}), sender).json()["state"].asString(),
        "complete");
    recv = waiting.get();
    ASSERT_EQ(recv["state"].asString(), "transfer");
    EXPECT_EQ(request("GET", substitute(recv["file"][0]["url"].asString(), server), "").body, data);
}

TEST(ServiceHardening, OnlyTheSenderWritesRelayFilesAndOnlyUntilComplete)
{
    ServiceProcess service;
    Client client(service);
    const Device sender = client.newDevice("sender"), receiver = client.newDevice("receiver");
    const std::string data = "0123456789";
    const Json::Value key = client.api("key/create", keyRequest("upload", data.size()), sender.token).json();
    const std::string k = key["key"].asString(), server = key["server"].asString();
    const std::string writeUrl =
        substitute(client.session(server, true, sessionReport(k, "transfer", {data.size()}), sender)
                       .json()["file"][0]["url"]
                       .asString(),
                   server);
    // The read URL is the write URL without its query, which carries the write secret; a PUT
    // without that secret, or with a made-up w value, gets 403.
    const std::string readUrl = writeUrl.substr(0, writeUrl.find('?'));
    ASSERT_NE(readUrl, writeUrl);
    EXPECT_EQ(request("PUT", readUrl, "XXXX").status, 403);
    EXPECT_EQ(request("PUT", readUrl + "?w=0123abcd", "XXXX").status, 403);

    struct Case {
        const char* what;
        std::string contentRange;
    };
    // Each malformed Content-Range is refused with 400; for example "bytes 0-10/11" announces 11
    // bytes where the key promised 10, and "bytes 0-12/10" ends past that total.
    for (const Case& c : std::vector<Case>{{"end before start", "bytes 5-3/10"},
                                           {"total other than announced", "bytes 0-10/11"},
                                           {"end beyond the total", "bytes 0-12/10"},
                                           {"not decimal", "bytes x-10/10"},
                                           {"no total", "bytes 0-10"},
                                           {"signed", "bytes -1-10/10"}})
        EXPECT_EQ(request("PUT", writeUrl, "abc", {range(c.contentRange)}).status, 400) << c.what;

    // A PUT without Content-Range writes the whole file from byte 0, completing it.
    ASSERT_EQ(request("PUT", writeUrl, data).status, 200);
    // Complete: no more bytes, from the start or anywhere else; an empty resume at the end is harmless.
    EXPECT_EQ(request("PUT", writeUrl, "ABCDE", {range("bytes 0-4/10")}).status, 409);
    EXPECT_EQ(request("PUT", writeUrl, "ABCDEFGHIJ").status, 409);
    EXPECT_EQ(request("PUT", writeUrl, "", {range("bytes 10-10/10")}).status, 200);
    EXPECT_EQ(
        client.session(server, true, sessionReport(k, "complete", {data.size()}), sender).json()["state"].asString(),
        "complete");

    const Json::Value recv = client.session(server, false, sessionReport(k, "transfer", {0}), receiver).json();
    const std::string url = substitute(recv["file"][0]["url"].asString(), server);
    // A receiver never learns the write secret: its URL carries a read secret of its own.
    EXPECT_EQ(url.find("w="), std::string::npos);
    // The value after "w=" in the write URL must not appear anywhere in the receiver's URL.
    EXPECT_EQ(url.find(writeUrl.substr(writeUrl.find("w=") + 2)), std::string::npos);
    EXPECT_NE(url.find("?r="), std::string::npos);
    EXPECT_EQ(request("GET", url, "").body, data);
    struct Get {
        std::string range;
        long status;
        std::string body, contentRange;
    };
    for (const Get& g : std::vector<Get>{{"bytes=5-3", 416, "", "bytes */10"},
                                         {"bytes=11-", 416, "", "bytes */10"},
                                         {"bytes=2-4", 206, "234", "bytes 2-4/10"},
                                         {"bytes=8-20", 206, "89", "bytes 8-9/10"},
                                         {"bytes=-3", 206, "789", "bytes 7-9/10"},
                                         {"bytes=4-", 206, "456789", "bytes 4-10/10"},
                                         {"bytes=0-", 200, data, ""}}) {
        const Result r = request("GET", url, "", {"Range: " + g.range});
        EXPECT_EQ(r.status, g.status) << g.range;
        // The body of a 416 is not checked, only its status and header.
        if (g.status != 416) {
            EXPECT_EQ(r.body, g.body) << g.range;
        }
        const auto header = r.headers.find("content-range");
        EXPECT_EQ(header == r.headers.end() ? "" : header->second, g.contentRange) << g.range;
    }
    // A browser's download from the link page gets the standard form for every range.
    const std::string download = key["link"].asString() + "/0/a.bin";
    // The link page's download reports the last byte inclusively: "bytes=4-" gives 4-9/10, and
    // from byte 10 on nothing is left, so the answer is 416.
    for (const Get& g : std::vector<Get>{{"bytes=2-4", 206, "234", "bytes 2-4/10"},
                                         {"bytes=4-", 206, "456789", "bytes 4-9/10"},
                                         {"bytes=-3", 206, "789", "bytes 7-9/10"},
                                         {"bytes=10-", 416, "", "bytes */10"}}) {
        const Result r = request("GET", download, "", {"Range: " + g.range});
        EXPECT_EQ(r.status, g.status) << "link " << g.range;
        if (g.status != 416) {
            EXPECT_EQ(r.body, g.body) << "link " << g.range;
        }
        const auto header = r.headers.find("content-range");
        EXPECT_EQ(header == r.headers.end() ? "" : header->second, g.contentRange) << "link " << g.range;
    }
}

TEST(ServiceHardening, IdleAndSlowConnectionsCannotStarveOthers)
{
    // The test holds more than ninety connections open at once: 30 polls plus 60 raw sockets plus
    // its own requests.
    raiseFileLimit();
    // There are only two workers, so if each waiting poll or idle connection held one, the service
    // would stall at once; headers time out after 2 s, and polls may wait 60 s.
    ServiceProcess service(
        {{"--header-timeout", "2", "--per-address-connections", "40", "--workers", "2", "--push-timeout", "60"},
         "",
         ""});
    Client client(service);
    const Device sender = client.newDevice("sender"), listener = client.newDevice("listener");

    // Thirty push long polls wait without a thread each.
    std::vector<std::future<Result>> polls;
    for (int i = 0; i < 30; ++i)
        polls.push_back(std::async(std::launch::async, [&] { return client.push("sub", listener.token, 60); }));
    // Sixty silent connections from one address: only forty are kept.
    std::vector<std::unique_ptr<RawSocket>> idle;
    for (int i = 0; i < 60; ++i)
        idle.push_back(std::make_unique<RawSocket>(service.port(), "127.0.0.2"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    size_t refused = 0;
    // Of 60 attempts against a limit of 40, at least 20 must have failed to connect or been
    // closed.
    for (auto& s : idle)
        refused += !s->connected() || s->closed();
    EXPECT_GE(refused, 20u);

    const auto start = Clock::now();
    EXPECT_EQ(client.api("device/update", object(), sender.token).status, 200);
    EXPECT_LT(secondsSince(start), 5.0);
    // Fewer than 40 threads while 30 polls and up to 40 idle sockets are open shows that waiting
    // ties up no thread per connection.
    EXPECT_LT(threadCount(service.pid()), 40);

    // A client that never completes its headers is cut off after the header time, however slowly
    // it keeps sending.
    RawSocket slow(service.port(), "127.0.0.3");
    ASSERT_TRUE(slow.connected());
    // Only the request line is sent; a header line every 200 ms keeps bytes flowing but never ends
    // the headers.
    slow.send("GET / HTTP/1.1\r\n");
    const auto drip = Clock::now();
    bool cut = false;
    while (!cut && secondsSince(drip) < 8.0) {
        cut = !slow.send("X-Drip: 1\r\n") || slow.closed();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(cut);
    // The header timeout is 2 s, so the cut must come well inside 6 s, whatever bytes keep
    // arriving.
    EXPECT_LT(secondsSince(drip), 6.0);
    // The idle sockets, which never sent anything, fall to the same header timeout.
    for (auto& s : idle)
        EXPECT_TRUE(s->waitClosed(std::chrono::seconds(5)));

    // The long polls are all answered by the next event.
    const std::string k = client.api("key/create", keyRequest("direct", 1), sender.token).json()["key"].asString();
    ASSERT_EQ(client.api("key/push/" + k + "/" + listener.id, object(), sender.token).status, 200);
    for (auto& p : polls) {
        const Result r = p.get();
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.json()["key"].asString(), k);
    }
}

TEST(ServiceHardening, BufferedBodiesAndAnalyticsCountersAreBounded)
{
    {
        // The default JSON limit: a 3 MiB body is refused as soon as it is announced.
        ServiceProcess service;
        RawSocket client(service.port());
        // Only the headers go out: 3 << 20 is 3 MiB, so the 413 must arrive before any body byte
        // is sent.
        ASSERT_TRUE(client.send(
            "POST /api/v1/key/create HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(3 << 20) + "\r\n\r\n"));
        EXPECT_NE(client.read(std::chrono::seconds(5), "\r\n\r\n").find("HTTP/1.1 413"), std::string::npos);
    }
    // A single body may be at most 65536 bytes, and the bodies buffered at one time may total at
    // most 100000.
    ServiceProcess service({{"--max-body", "65536", "--body-budget", "100000"}, "", ""});
    // One body held half sent takes half the budget; a second that would pass it is refused meanwhile.
    // Which of the two the service sees first is a race, and a refused body's share returns a moment
    // after its answer: whenever the held body was the one turned away, it is sent again.
    const std::string held = "POST /api/v1/key/create HTTP/1.1\r\nHost: x\r\nContent-Length: 60000\r\n\r\n";
    std::unique_ptr<RawSocket> holding;
    long status = 0;
    // The held request sends 50000 of its 60000 bytes and stays open, so a second 60000-byte body
    // would bring the total to 120000, over 100000, and gets 503. If the holding socket gets an
    // answer instead, it was the one turned away, so it is dropped and reopened on the next round,
    // for up to 100 rounds.
    for (int i = 0; i < 100; ++i) {
        if (!holding) {
            holding = std::make_unique<RawSocket>(service.port());
            ASSERT_TRUE(holding->send(held + std::string(50000, ' ')));
        }
        status = request("POST", service.apiUrl() + "key/create", std::string(60000, ' ')).status;
        if (holding->read(std::chrono::milliseconds(300), "\r\n\r\n").find("HTTP/1.1 ") != std::string::npos) {
            holding.reset();
            status = 0;
        }
        if (status == 503)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status, 503);
    ASSERT_TRUE(holding);
    RawSocket& holder = *holding;
    // The last 10000 bytes complete the held body; a 403 rather than the budget's 503 shows it was
    // admitted.
    ASSERT_TRUE(holder.send(std::string(10000, ' ')));
    const std::string answer = holder.read(std::chrono::seconds(5), "\r\n\r\n");
    EXPECT_NE(answer.find("HTTP/1.1 403"), std::string::npos) << answer << service.log();
    // The held body's share returns once its request has ended, which may come a moment after its
    // answer was read.
    status = 0;
    // Once the held request has ended, its 60000 bytes return to the budget, so a fresh body of
    // the same size is admitted and likewise answered 403.
    for (int i = 0; i < 100 && status != 403; ++i) {
        status = request("POST", service.apiUrl() + "key/create", std::string(60000, ' ')).status;
        if (status != 403)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status, 403);

    // Analytics keeps a bounded set of counters whatever the types sent.
    const std::string url = service.baseUrl() + "/analytics/collect";
    // Each of the 200 hits carries a different type.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(request("POST", url, "v=1&tid=UA-1&cid=c&t=type" + std::to_string(i)).status, 200);
    const Json::Value counts = request("GET", url, "").json();
    EXPECT_EQ(counts["hits"].asInt(), 200);
    // The answer has at most 65 members, and "other" gathers at least 200 - 64 = 136 hits, so at
    // most 64 types get a counter of their own.
    EXPECT_LE(counts.size(), 65u);
    EXPECT_GE(counts["other"].asInt(), 200 - 64);
}

TEST(ServiceHardening, KeyCreateRefusesUploadsThatCannotFitOrPassTheQuota)
{
    {
        ServiceProcess service;
        Client client(service);
        const Device d = client.newDevice();
        for (const char* mode : {"upload", "hybrid"}) {
            // 1 << 50 bytes is a pebibyte, more than the data directory's free space, so upload
            // and hybrid keys are refused with 507.
            const Result r = client.api("key/create", keyRequest(mode, 1ULL << 50), d.token);
            EXPECT_EQ(r.status, 507) << mode;
            EXPECT_NE(r.json()["error"].asString().find("free space"), std::string::npos) << mode;
        }
        // A direct key moves nothing through the service.
        EXPECT_EQ(client.api("key/create", keyRequest("direct", 1ULL << 50), d.token).status, 200);
    }
    // Each device may announce at most 1000 bytes of uploads.
    ServiceProcess service({{"--upload-quota", "1000"}, "", ""});
    Client client(service);
    const Device a = client.newDevice("a"), b = client.newDevice("b");
    const Result first = client.api("key/create", keyRequest("upload", 600), a.token);
    ASSERT_EQ(first.status, 200);
    // 600 plus another 600 makes 1200, which is over 1000.
    const Result over = client.api("key/create", keyRequest("upload", 600), a.token);
    EXPECT_EQ(over.status, 507);
    EXPECT_NE(over.json()["error"].asString().find("quota"), std::string::npos);
    // Device b has a count of its own, so its first 600 bytes pass.
    EXPECT_EQ(client.api("key/create", keyRequest("upload", 600), b.token).status, 200);  // per device
    // New contents of the same key replace its old announcement.
    EXPECT_EQ(client.api("key/update/" + first.json()["key"].asString(), keyRequest("upload", 900), a.token).status,
              200);
    // After the update, device a holds 900 rather than 600 + 900 = 1500; another 200 would make
    // 1100, over 1000, so it is refused.
    EXPECT_EQ(client.api("key/create", keyRequest("upload", 200), a.token).status, 507);
}

TEST(ServiceHardening, PartnerShareRefusesBadInputAndLeavesNothing)
{
    ServiceProcess service;
    const std::string share = service.partnerUrl() + "share";
    // Each body is wrong in a different way: a non-object entry, files that are not an array, a
    // numeric name, data that is not base64, a valid entry followed by a number, and a nested
    // array.
    for (const char* body : {"{\"files\":[true]}", "{\"files\":\"x\"}", "{\"files\":[{\"name\":7,\"data\":\"aGk\"}]}",
                             "{\"files\":[{\"name\":\"a\",\"data\":\"%%%\"}]}",
                             "{\"files\":[{\"name\":\"a\",\"data\":\"aGk\"},5]}", "{\"files\":[[]]}"})
        EXPECT_EQ(request("POST", share, body).status, 400) << body;
    // No refused share leaves a file in the partner folder, and the one valid share leaves exactly
    // one.
    EXPECT_EQ(entries(service.dataDir() + "/partner"), 0u);
    EXPECT_EQ(request("POST", share, "{\"files\":[{\"name\":\"a\",\"data\":\"aGk\"}]}").status, 200);
    EXPECT_EQ(entries(service.dataDir() + "/partner"), 1u);
}
