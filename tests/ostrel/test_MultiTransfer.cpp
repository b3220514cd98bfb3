/*
 * Exercises the multi-file HTTP channels against the in-process HttpServer. Each test registers
 * per-URL send or receive callbacks on the server and queues transfers on an ActiveMultiHttp or
 * PassiveMultiHttp channel. It then runs the channel with a parallel limit and checks how many
 * files ran at once, what reached disk or memory, and what the channel left open. The fixture owns
 * a temporary directory for local files and a server scope, and builds every URL under /multi/<i>.
 * Most tests remove their server registrations with removeFiles before they end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "ChannelTestUtil.h"
#include "ostrel/ActiveHttp.h"
#include "ostrel/ActiveMultiHttp.h"
#include "ostrel/HttpServer.h"
#include "ostrel/PassiveMultiHttp.h"
#include "ostrel/StringUtil.h"
#include "support/TempDir.h"

using namespace Ostrel;
using namespace ChannelTest;

namespace {

// Serves data in small blocks with a pause each, so transfers overlap long enough to be observed.
Transfer::ReadFunction slowReader(const std::string& data, int pauseMs)
{
    // The lambda captures data by reference, so the string must outlive every server read; each
    // test keeps it as a local that lives past removeFiles.
    return [&data, pauseMs](char* buffer, unsigned long offset, unsigned long length) -> long {
        // Reading at or past the end yields 0 bytes and skips the pause.
        if (offset >= data.size())
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        // Each read serves at most 4096 bytes and never runs past the end. When the server asks
        // for 4096 or more, 40000 bytes take 10 reads and about 50 ms of pauses at 5 ms each; the
        // last read, at offset 36864, gets 3136 bytes.
        const size_t n = std::min<size_t>(std::min<size_t>(length, 4096), data.size() - offset);
        memcpy(buffer, data.data() + offset, n);
        return static_cast<long>(n);
    };
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

class MultiTransferTest : public ::testing::Test {
protected:
    std::string url(int i) const { return server.url("/multi/" + std::to_string(i)); }
    // Lists the URLs /multi/0 to /multi/count-1 in order, as removeFiles takes them.
    std::list<std::string> urls(int count) const
    {
        std::list<std::string> list;
        for (int i = 0; i < count; ++i)
            list.push_back(url(i));
        return list;
    }
    TestSupport::TempDir dir;
    ServerScope server;
};

TEST_F(MultiTransferTest, AtMostNFilesAtOnce)
{
    const std::string data = pattern(40000, 1);
    for (int i = 0; i < 12; ++i)
        HttpServer::addSend(url(i), 0, data.size(), slowReader(data, 5), nullptr, nullptr);
    ActiveMultiHttp channel;
    std::atomic<size_t> most{0};
    // The callback can fire on several worker threads, so the peak of runningCount is kept with a
    // compare-exchange loop that only raises most; a failed exchange reloads seen and retries
    // while now is still higher.
    channel.setProgressCallback([&](const std::string&, unsigned long, unsigned long, Transfer::EventType) {
        const size_t now = channel.runningCount();
        size_t seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
    });
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(channel.recv(url(i), 0, data.size(), fromUtf8(dir.file(std::to_string(i)))));
    EXPECT_EQ(channel.queue().size(), 12u);
    EXPECT_TRUE(channel.run(5));
    EXPECT_LE(most.load(), 5u);
    // With 12 files and a limit of 5, a peak of at least 4 shows that the transfers overlapped
    // rather than running one at a time.
    EXPECT_GE(most.load(), 4u);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(readFile(dir.file(std::to_string(i))) == data) << i;
    // After a successful run no local file stays open and the queue is drained.
    EXPECT_EQ(channel.openFileCount(), 0u);
    EXPECT_TRUE(channel.queue().empty());
    HttpServer::removeFiles(urls(12));
}

TEST_F(MultiTransferTest, AFailureStartsNoNewFile)
{
    const std::string data = pattern(40000, 2);
    // File 1 comes fast and fails at its first byte, long before the slow others end.
    for (int i = 0; i < 12; ++i)
        HttpServer::addSend(url(i), 0, data.size(), slowReader(data, i == 1 ? 0 : 40), nullptr, nullptr);
    ActiveMultiHttp channel;
    std::mutex mutex;
    std::set<std::string> started;
    channel.setProgressCallback([&](const std::string& u, unsigned long, unsigned long, Transfer::EventType kind) {
        if (kind == Transfer::EVENT_START) {
            std::lock_guard<std::mutex> lock(mutex);
            started.insert(u);
        }
    });
    for (int i = 0; i < 12; ++i) {
        // File 1's write callback returns -1 on its first block, which is the failure that makes
        // run return false.
        if (i == 1)
            channel.recv(url(i), 0, data.size(), [](const char*, unsigned long, unsigned long) -> long { return -1; });
        else
            channel.recv(url(i), 0, data.size(), fromUtf8(dir.file(std::to_string(i))));
    }
    EXPECT_FALSE(channel.run(5));
    // The five workers may or may not all have taken a file before the failure (a slow machine
    // starts threads late); none takes one after it, and what was taken finishes whole.
    EXPECT_TRUE(started.count(url(1)));
    // The limit of 5 bounds how many files can have started, since no file starts after the
    // failure.
    EXPECT_LE(started.size(), 5u);
    for (int i : {0, 2, 3, 4}) {
        if (started.count(url(i))) {
            EXPECT_TRUE(readFile(dir.file(std::to_string(i))) == data) << i;
        }
    }
    // Files 5 to 11 are queued behind the first five and are never started, so nothing is written
    // for them.
    for (int i = 5; i < 12; ++i)
        EXPECT_FALSE(fileExists(dir.file(std::to_string(i)))) << i;
    // A write failure does not count as a connect error.
    EXPECT_FALSE(channel.isConnectError());
    HttpServer::removeFiles(urls(12));
}

TEST_F(MultiTransferTest, CancelReachesEveryRunningFile)
{
    // At 4096 bytes per 20 ms read, 400000 bytes take 98 reads, about 2 s per file, so all five
    // slots are still busy at 400 ms.
    const std::string data = pattern(400000, 3);
    for (int i = 0; i < 8; ++i)
        HttpServer::addSend(url(i), 0, data.size(), slowReader(data, 20), nullptr, nullptr);
    ActiveMultiHttp channel;
    for (int i = 0; i < 8; ++i)
        channel.recv(url(i), 0, data.size(), fromUtf8(dir.file(std::to_string(i))));
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_EQ(channel.runningCount(), 5u);
        channel.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(channel.run(5));
    // Eight files in two waves of five would need about 4 s, so ending under 3 s shows the cancel
    // reached the running files.
    EXPECT_LT(secondsSince(start), 3.0);
    canceller.join();
    EXPECT_EQ(channel.runningCount(), 0u);
    HttpServer::removeFiles(urls(8));
}

TEST_F(MultiTransferTest, ManySmallFilesUploadWithoutPerFileStalls)
{
    const int count = 300;
    const std::string data = pattern(16384, 4);
    writeFile(dir.file("src"), data);
    std::vector<std::string> sinks(count);
    for (int i = 0; i < count; ++i) {
        // Each receive callback writes into its own sink. The vector is sized once and never
        // resized, so these pointers stay valid.
        std::string* sink = &sinks[i];
        HttpServer::addRecv(
            url(i), 0, data.size(),
            [sink](const char* bytes, unsigned long offset, unsigned long length) -> long {
                // Grows the sink to cover offset plus length, so a block arriving at any offset
                // lands in place.
                if (sink->size() < offset + length)
                    sink->resize(offset + length);
                memcpy(&(*sink)[offset], bytes, length);
                return static_cast<long>(length);
            },
            nullptr, nullptr);
    }
    ActiveMultiHttp channel;
    for (int i = 0; i < count; ++i)
        channel.send(url(i), 0, fromUtf8(dir.file("src")));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(channel.run(5));
    // 300 files in under 10 s leaves about 33 ms per file on average, which a fixed stall per file
    // would exceed.
    EXPECT_LT(secondsSince(start), 10.0);
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(sinks[i] == data) << i;
    HttpServer::removeFiles(urls(count));

    // A parallel number of 0 still moves the queue (one at a time).
    HttpServer::addRecv(
        url(0), 0, data.size(), [](const char*, unsigned long, unsigned long n) { return long(n); }, nullptr, nullptr);
    channel.send(url(0), 0, fromUtf8(dir.file("src")));
    EXPECT_TRUE(channel.run(0));
    HttpServer::removeFiles(urls(1));
}

TEST_F(MultiTransferTest, PassivePassServesThreeFilesConcurrently)
{
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(pattern(300000 + i * 1000, 10 + i));
        writeFile(dir.file("src" + std::to_string(i)), files.back());
    }
    PassiveMultiHttp channel;
    for (int i = 0; i < 3; ++i)
        channel.send(url(i), 0, fromUtf8(dir.file("src" + std::to_string(i))));
    bool ok = false;
    // run blocks while the channel serves, so it gets its own thread while the peers fetch.
    std::thread pass([&] { ok = channel.run(5); });
    std::vector<std::thread> peers;
    std::atomic<int> fetched{0};
    // The peers fetch in the order 2, 0, 1, unlike the order the files were queued in.
    for (int i : {2, 0, 1}) {
        peers.emplace_back([&, i] {
            ActiveHttp peer;  // retries the 404 until the pass has registered the file
            if (peer.recv(url(i), 0, files[i].size(), fromUtf8(dir.file("got" + std::to_string(i)))))
                ++fetched;
        });
    }
    for (std::thread& t : peers)
        t.join();
    pass.join();
    EXPECT_EQ(fetched.load(), 3);
    EXPECT_TRUE(ok);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(readFile(dir.file("got" + std::to_string(i))) == files[i]) << i;
    EXPECT_EQ(channel.openFileCount(), 0u);
}
