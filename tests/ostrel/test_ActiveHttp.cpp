/*
 * Exercises the ActiveHttp transfer channel against two kinds of peer: the embedded HttpServer,
 * where a URL is registered with addSend or addRecv before the channel's recv or send and dropped
 * afterwards with removeFiles, and a ScriptedServer whose handler returns a raw HTTP answer and
 * records each request it gets. The tests check which bytes reach the local file or callback, the
 * progress events, retry counts and pause timing, which status and range combinations are
 * accepted, the refusal of non-HTTP schemes, cancellation from another thread and speed limiting.
 * Local files live in a per-test TempDir, and the fixture's ServerScope builds the embedded
 * server's URLs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "ChannelTestUtil.h"
#include "ostrel/ActiveHttp.h"
#include "ostrel/FileCallback.h"
#include "ostrel/HttpServer.h"
#include "ostrel/LogFunc.h"
#include "ostrel/StringUtil.h"
#include "support/FreePort.h"
#include "support/TempDir.h"

using namespace Ostrel;
using namespace ChannelTest;

namespace {

// Elapsed time in seconds on the monotonic clock, so the timing bounds below are not disturbed by
// wall-clock changes.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Collects progress events as (kind, position) pairs in arrival order; the callback appends under
// the mutex, so appends from the thread running the transfer do not race.
struct Events {
    std::mutex mutex;
    std::vector<std::pair<Transfer::EventType, unsigned long>> list;
    // The returned callback captures this object, so the Events must outlive every call the
    // channel makes to it; the url and total arguments are ignored.
    Transfer::ProgressFunction callback()
    {
        return [this](const std::string&, unsigned long position, unsigned long, Transfer::EventType kind) {
            std::lock_guard<std::mutex> lock(mutex);
            list.emplace_back(kind, position);
        };
    }
};

}  // namespace

class ActiveHttpTest : public ::testing::Test {
protected:
    TestSupport::TempDir dir;
    ServerScope server;
};

// A body of 3 MiB plus 17 bytes checks a whole-file GET: at least three events, START at position
// 0 first, FINISH at the full size last and a PROGRESS just before it; afterwards no file is left
// open and no connect error is set.
TEST_F(ActiveHttpTest, GetWholeFileFromEmbeddedServer)
{
    const std::string data = pattern(3 * 1024 * 1024 + 17);
    const std::string url = server.url("/get/whole");
    // The body is registered for offset 0 with its full size; the two trailing callbacks are left
    // null.
    HttpServer::addSend(url, 0, data.size(), memoryReader(data), nullptr, nullptr);
    ActiveHttp channel;
    Events events;
    channel.setProgressCallback(events.callback());
    EXPECT_TRUE(channel.recv(url, 0, data.size(), fromUtf8(dir.file("out"))));
    EXPECT_TRUE(readFile(dir.file("out")) == data);
    ASSERT_GE(events.list.size(), 3u);
    EXPECT_EQ(events.list.front(), std::make_pair(Transfer::EVENT_START, 0ul));
    EXPECT_EQ(events.list.back(), std::make_pair(Transfer::EVENT_FINISH, static_cast<unsigned long>(data.size())));
    EXPECT_EQ(events.list[events.list.size() - 2].first, Transfer::EVENT_PROGRESS);
    EXPECT_EQ(channel.openFileCount(), 0u);
    EXPECT_FALSE(channel.isConnectError());
    HttpServer::removeFiles({url});
}

// A resumed GET from offset 1000 must keep the first 1000 local bytes and write the body's rest
// after them; a later GET from offset 0 must replace a longer local file with exactly the body.
TEST_F(ActiveHttpTest, ResumeGetKeepsHeadAndZeroOffsetTruncates)
{
    const std::string data = pattern(100000, 2);
    const std::string url = server.url("/get/resume");
    HttpServer::addSend(url, 0, data.size(), memoryReader(data), nullptr, nullptr);
    const std::string local = dir.file("partial");
    const std::string head(1000, 'H');
    // 1000 bytes to keep plus 500 stale bytes past the resume point that the download has to
    // overwrite.
    writeFile(local, head + std::string(500, 'x'));
    ActiveHttp channel;
    EXPECT_TRUE(channel.recv(url, 1000, data.size(), fromUtf8(local)));
    EXPECT_TRUE(readFile(local) == head + data.substr(1000));

    // A fresh registration: the one above now expects the resumed offset.
    HttpServer::addSend(url, 0, data.size(), memoryReader(data), nullptr, nullptr);
    // 200000 bytes against a 100000-byte body, so the equality below holds only if a zero-offset
    // recv truncates the file.
    writeFile(local, pattern(200000, 5));
    EXPECT_TRUE(channel.recv(url, 0, data.size(), fromUtf8(local)));
    EXPECT_TRUE(readFile(local) == data);
    HttpServer::removeFiles({url});
}

// The receiving end of a PUT is a second ActiveHttp, whose FileCallback writer stores into dst and
// which gets the server's progress events; the sender is checked with a whole upload, a resumed
// upload from byte 700000 and a source file that does not exist.
TEST_F(ActiveHttpTest, PutWholeAndResumedToEmbeddedServer)
{
    const std::string data = pattern(2 * 1024 * 1024 + 5, 4);
    const std::string src = dir.file("src");
    writeFile(src, data);
    const std::string dst = dir.file("dst");
    ActiveHttp receiverSide;  // owns the server-side file writer and its open-file table
    const std::string url = server.url("/put/whole");
    // Forwards each progress event from the server into the receiver channel that owns the writer.
    auto forward = [&receiverSide](const std::string& u, unsigned long p, unsigned long t, Transfer::EventType k) {
        receiverSide.progress(u, p, t, k);
    };
    HttpServer::addRecv(url, 0, data.size(), FileCallback::makeWriter(receiverSide, url, fromUtf8(dst), data.size()),
                        forward, nullptr);
    ActiveHttp channel;
    EXPECT_TRUE(channel.send(url, 0, fromUtf8(src)));
    EXPECT_TRUE(readFile(dst) == data);

    // Resume: the receiver already has the first 700000 bytes.
    writeFile(dst, data.substr(0, 700000));
    // Only bytes from 700000 onward are sent, so dst equals data again only if they land after the
    // 700000 bytes already present.
    EXPECT_TRUE(channel.send(url, 700000, fromUtf8(src)));
    EXPECT_TRUE(readFile(dst) == data);
    HttpServer::removeFiles({url});

    // Called after the URL is removed; a source that cannot be opened makes send return false.
    EXPECT_FALSE(channel.send(url, 0, fromUtf8(dir.file("missing"))));
}

TEST(ActiveHttpAnswers, StatusAndRangeRules)
{
    // Each case: the resume offset asked for, the answer the peer gives, the expected result and
    // what the local file must hold afterwards. The file is 1000 bytes; 100 are present already.
    const std::string data = pattern(1000, 6);
    const std::string head(100, 'H');
    struct Case {
        const char* name;
        unsigned long offset;
        std::string reply;
        bool ok;
        std::string expected;
    };
    // Together the cases fix these rules: a 206 is accepted only after a Range request and only
    // with a well-formed Content-Range starting at the asked offset; a 200 to a Range request is
    // accepted when its body is just the remaining bytes, not the whole file; a body longer than
    // the declared size, or a Content-Length that is not a plain number, fails.
    const std::vector<Case> cases = {
        {"206 with matching range", 100, httpReply(206, data.substr(100), {"Content-Range: bytes 100-1000/1000"}), true,
         head + data.substr(100)},
        {"206 without a Range request", 0, httpReply(206, data, {"Content-Range: bytes 0-1000/1000"}), false, ""},
        {"200 with the rest to a Range request", 100, httpReply(200, data.substr(100)), true, head + data.substr(100)},
        {"200 with the whole file to a Range request", 100, httpReply(200, data), false, head},
        {"206 from a wrong offset", 100, httpReply(206, data.substr(50), {"Content-Range: bytes 50-1000/1000"}), false,
         head},
        {"206 without Content-Range", 100, httpReply(206, data.substr(100)), false, head},
        {"206 with a malformed Content-Range", 100,
         httpReply(206, data.substr(100), {"Content-Range: bytes 1x0-1000/1000"}), false, head},
        {"200 longer than the file", 0, httpReply(200, data + "EXTRA"), false, ""},
        {"200 longer than the file, no length", 0,
         "HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n" + data + std::string(5000, 'E'), false, ""},
        {"malformed Content-Length", 0, "HTTP/1.1 200 OK\r\nContent-Length: 1e3\r\n\r\n" + data, false, ""},
    };
    // Each case gets its own directory, peer and channel, so no file, request log or channel state
    // carries over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        ScriptedServer peer([&c](const ScriptedServer::Request&) { return c.reply; });
        const std::string local = dir.file("f");
        // The 100-byte head exists only for resumed cases, matching the Range offset asked for.
        if (c.offset > 0)
            writeFile(local, head);
        ActiveHttp channel;
        EXPECT_EQ(channel.recv(peer.url("/f"), c.offset, 1000, fromUtf8(local)), c.ok);
        const std::string got = readFile(local);
        // A refused fresh download may leave any prefix, so contents are compared only when the
        // call succeeds or when there was a head that must survive intact.
        if (c.ok || c.offset > 0) {
            EXPECT_TRUE(got == c.expected);
        }
        // Whatever the answer, the file never grows past the declared 1000 bytes.
        EXPECT_LE(got.size(), 1000u);
        // Without a length the overrun shows only once the bytes arrive; the file still stays in bounds.
        const bool lengthKnown = c.reply.find("Content-Length") != std::string::npos;
        // With a Content-Length the answer can be refused before its body is read, so nothing past
        // the head may have been written.
        if (!c.ok && lengthKnown && got.size() > c.offset) {
            ADD_FAILURE() << "bytes stored from a refused answer";
        }
        const auto requests = peer.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].header("User-Agent"), "ostrel/1.0");
        // A Range header appears only for a non-zero offset, as an open-ended range: offset 100
        // gives bytes=100-, offset 0 gives no header.
        EXPECT_EQ(requests[0].header("Range"), c.offset ? "bytes=" + std::to_string(c.offset) + "-" : "");
        EXPECT_EQ(requests.size(), 1u) << "a wrong answer is not asked again";
    }
}

// Two 503 answers are each retried after a pause, and the third answer, a 200, succeeds; the error
// bodies never reach the file, which ends equal to the 5000-byte body.
TEST(ActiveHttpAnswers, ErrorBodyIsNotStoredAndStatusIsRetried)
{
    TestSupport::TempDir dir;
    const std::string data = pattern(5000, 8);
    std::atomic<int> calls{0};
    ScriptedServer peer([&](const ScriptedServer::Request&) {
        // calls counts the requests seen by the handler, so the first two get 503 and every later
        // one the full body.
        return ++calls <= 2 ? httpReply(503, "busy, try later") : httpReply(200, data);
    });
    ActiveHttp channel;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(channel.recv(peer.url("/f"), 0, data.size(), fromUtf8(dir.file("f"))));
    EXPECT_TRUE(readFile(dir.file("f")) == data);
    EXPECT_EQ(calls.load(), 3);
    EXPECT_GT(secondsSince(start), 0.35);  // two 200 ms pauses
}

// A PUT from offset 1000 of a 3000-byte file sends the remaining 2000 bytes with Content-Range
// bytes 1000-3000/3000, that is the offset, the file size as end and the size as total; a PUT from
// 0 sends the whole file without Content-Range.
TEST(ActiveHttpAnswers, PutSendsContentRangeWithTotalSize)
{
    TestSupport::TempDir dir;
    const std::string data = pattern(3000, 9);
    writeFile(dir.file("src"), data);
    ScriptedServer peer([](const ScriptedServer::Request&) { return httpReply(200, " "); });
    ActiveHttp channel;
    EXPECT_TRUE(channel.send(peer.url("/p"), 1000, fromUtf8(dir.file("src"))));
    EXPECT_TRUE(channel.send(peer.url("/p"), 0, fromUtf8(dir.file("src"))));
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].head.rfind("PUT /p ", 0), 0u);
    EXPECT_EQ(requests[0].header("Content-Range"), "bytes 1000-3000/3000");
    EXPECT_EQ(requests[0].header("Content-Length"), "2000");
    EXPECT_EQ(requests[0].body, data.substr(1000));
    EXPECT_EQ(requests[1].header("Content-Range"), "");
    EXPECT_EQ(requests[1].body, data);

    // Only 200 counts for a PUT.
    ScriptedServer created([](const ScriptedServer::Request&) { return httpReply(201, ""); });
    EXPECT_FALSE(channel.send(created.url("/p"), 0, fromUtf8(dir.file("src"))));
}

// A local write or read callback returning -1 sets the file error rather than the connect error
// and ends the transfer without asking the peer again, so exactly one request reaches it.
TEST(ActiveHttpAnswers, LocalFileErrorIsNotRetried)
{
    ScriptedServer peer([](const ScriptedServer::Request&) { return httpReply(200, pattern(100)); });
    ActiveHttp channel;
    // A writer callback that reports failure on every call.
    auto failing = [](const char*, unsigned long, unsigned long) -> long { return -1; };
    EXPECT_FALSE(channel.recv(peer.url("/f"), 0, 100, failing));
    EXPECT_TRUE(channel.isFileError());
    EXPECT_FALSE(channel.isConnectError());
    EXPECT_EQ(peer.requests().size(), 1u);

    // This send overload takes an explicit size of 100 and a reader callback in place of a file
    // name.
    auto failingRead = [](char*, unsigned long, unsigned long) -> long { return -1; };
    EXPECT_FALSE(channel.send(peer.url("/p"), 0, 100, failingRead));
    EXPECT_TRUE(channel.isFileError());
}

// Transfer URLs come from another machine: any scheme but HTTP(S) must neither read nor write a
// local file, and is refused at once instead of being retried.
TEST_F(ActiveHttpTest, NonHttpSchemesTouchNoLocalFile)
{
    const std::string secret = dir.file("secret");
    writeFile(secret, "local secret bytes");
    const std::string target = dir.file("overwritten");
    writeFile(dir.file("src"), pattern(64));
    ActiveHttp channel;
    // Each scheme is tried in both directions; the two-second bound shows the refusal does not go
    // through the retry pauses that the refused-connection test measures at about ten seconds.
    for (const std::string scheme : {"file://", "ftp://127.0.0.1", "dict://127.0.0.1", "gopher://127.0.0.1"}) {
        SCOPED_TRACE(scheme);
        std::string received;
        // Any byte delivered here would be local content read through the scheme.
        auto sink = [&received](const char* data, unsigned long, unsigned long length) -> long {
            received.append(data, length);
            return static_cast<long>(length);
        };
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(channel.recv(scheme + secret, 0, 18, sink));
        EXPECT_TRUE(received.empty());
        EXPECT_FALSE(channel.send(scheme + target, 0, fromUtf8(dir.file("src"))));
        EXPECT_LT(secondsSince(start), 2.0);
    }
    // The target did not exist before, so a file there could only have been created by one of the
    // sends.
    EXPECT_FALSE(std::ifstream(target).good());
    EXPECT_EQ(readFile(secret), "local secret bytes");
}

// With nothing listening on the port every attempt fails to connect; the channel retries for about
// ten seconds, logs each failure through the debug log callback and ends with a connect error but
// no file error.
TEST(ActiveHttpAnswers, RefusedConnectionUsesTheRetryBudget)
{
    const TestSupport::RefusedPort refused;
    const int port = refused.port();
    ActiveHttp channel;
    std::vector<std::string> lines;
    std::mutex linesMutex;
    // The capture is reset to null right after the call so later tests do not write into this
    // test's local vector.
    setDebugLogCallback(
        [&](int, const char* text) {
            std::lock_guard<std::mutex> lock(linesMutex);
            lines.emplace_back(text);
        },
        nullptr);
    const auto start = std::chrono::steady_clock::now();
    auto sink = [](const char*, unsigned long, unsigned long length) -> long { return static_cast<long>(length); };
    EXPECT_FALSE(channel.recv("http://127.0.0.1:" + std::to_string(port) + "/x", 0, 10, sink));
    const double seconds = secondsSince(start);
    setDebugLogCallback(nullptr, nullptr);
    EXPECT_TRUE(channel.isConnectError());
    EXPECT_FALSE(channel.isFileError());
    EXPECT_GT(seconds, 9.9);
    EXPECT_LT(seconds, 12.5);
    // Five quick retries in the first second, then one a second until ten seconds passed.
    ASSERT_GE(lines.size(), 14u);
    EXPECT_LE(lines.size(), 16u);
    // Each failure line begins with the prefix shown, the code in parentheses, and names the URL
    // in parentheses followed by a newline.
    EXPECT_EQ(lines[0].rfind("file transfer failed (7): ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("(http://127.0.0.1:" + std::to_string(port) + "/x)\n"), std::string::npos) << lines[0];
}

// A cancel from another thread after 300 ms must end recv with false long before the peer's
// three-second answer arrives.
TEST(ActiveHttpAnswers, CancelStopsARunningTransfer)
{
    TestSupport::TempDir dir;
    // The peer answers slowly: the headers, then nothing.
    ScriptedServer peer([](const ScriptedServer::Request&) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return httpReply(200, "late");
    });
    ActiveHttp channel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        channel.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(channel.recv(peer.url("/slow"), 0, 4, fromUtf8(dir.file("f"))));
    EXPECT_LT(secondsSince(start), 2.0);
    canceller.join();
}

// With a 4 MiB/s limit an 8 MiB download must take more than 1.2 seconds, which shows the limit
// holds, yet finish within five.
TEST_F(ActiveHttpTest, ThrottledGetKeepsTheLimit)
{
    const std::string data = pattern(8 * 1024 * 1024, 11);
    const std::string url = server.url("/get/throttled");
    HttpServer::addSend(url, 0, data.size(), memoryReader(data), nullptr, nullptr);
    ActiveHttp channel;
    channel.setTransferSpeedLimit(4 * 1024 * 1024);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(channel.recv(url, 0, data.size(), fromUtf8(dir.file("out"))));
    const double seconds = secondsSince(start);
    EXPECT_TRUE(readFile(dir.file("out")) == data);
    // 8 MiB at 4 MiB/s: about two seconds, less the first block that starts the clock.
    EXPECT_GT(seconds, 1.2);
    EXPECT_LT(seconds, 5.0);  // generous: the machine may be busy
    HttpServer::removeFiles({url});
}
