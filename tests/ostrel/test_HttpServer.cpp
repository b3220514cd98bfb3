/*
 * Tests HttpServer, a shared local HTTP daemon that serves registered sends to GET requests and
 * takes registered receives from PUT requests. It also tests the PassiveHttp and ActiveHttp
 * channels built on that server. URLs are registered with addSend or addRecv and dropped with
 * removeFiles. The tests send raw HTTP through rawRequest or a StalledReader so that malformed
 * headers, ranges and broken connections can be produced. Start and stop calls are counted, ports
 * are tried from a candidate list, and log text is captured through the debug log callback.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "ChannelTestUtil.h"
#include "ostrel/ActiveHttp.h"
#include "ostrel/FileCallback.h"
#include "ostrel/HttpServer.h"
#include "ostrel/LogFunc.h"
#include "ostrel/PassiveHttp.h"
#include "ostrel/StringUtil.h"
#include "support/FreePort.h"
#include "support/TempDir.h"

using namespace Ostrel;
using namespace ChannelTest;

namespace {

// Stores PUT bytes in memory at their offsets.
struct MemorySink {
    // Guards the buffer, since the server may call the writer from its own threads.
    std::mutex mutex;
    std::string bytes;
    uint64_t highest = 0;
    Transfer::WriteFunction writer()
    {
        return [this](const char* data, unsigned long offset, unsigned long length) -> long {
            std::lock_guard<std::mutex> lock(mutex);
            // The buffer grows to the end of each write and zero-fills any gap, so writes may
            // arrive at any offset.
            if (bytes.size() < offset + length)
                bytes.resize(offset + length, '\0');
            memcpy(&bytes[offset], data, length);
            // The furthest end written so far; the tests use it to check that no write passes the
            // registered size.
            highest = std::max<uint64_t>(highest, offset + length);
            return static_cast<long>(length);
        };
    }
};

// extra must consist of complete header lines, each ending in CRLF; the final CRLF closes the
// header block.
std::string get(const std::string& path, const std::string& extra = "")
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: ostrel/1.0\r\n" + extra + "\r\n";
}

class LogCapture {
public:
    LogCapture()
    {
        // Every debug line is appended under the mutex, because the server logs from other
        // threads.
        setDebugLogCallback(
            [this](int, const char* text) {
                std::lock_guard<std::mutex> lock(mutex_);
                text_ += text;
            },
            nullptr);
    }
    // Clears the callback before the capture is destroyed, so later log lines do not reach it.
    ~LogCapture() { setDebugLogCallback(nullptr, nullptr); }
    std::string text()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    std::mutex mutex_;
    std::string text_;
};

}  // namespace

TEST(HttpServer, StartCountKeepsTheDaemonForTheLastUser)
{
    // The candidate ports, in the order they are tried.
    EXPECT_EQ(HttpServer::defaultPorts(), (std::vector<uint16_t>{8080, 8000, 8888, 8668, 3882}));
    LogCapture log;
    {
        ServerScope first;  // start #1
        HttpServer::startServer();
        // ServerScope started the daemon once and this call started it again, so two users hold
        // it.
        EXPECT_EQ(HttpServer::startCount(), 2);
        // Only the stop that brings the count to zero shuts the daemon down. The third stop leaves
        // the count at 0 rather than below it.
        HttpServer::stopServer();
        EXPECT_TRUE(HttpServer::isRunning());
        HttpServer::stopServer();
        EXPECT_FALSE(HttpServer::isRunning());
        HttpServer::stopServer();
        EXPECT_EQ(HttpServer::startCount(), 0);
    }
    const std::string text = log.text();
    EXPECT_NE(text.find("Listen port: "), std::string::npos);
    EXPECT_NE(text.find("daemon is running\n"), std::string::npos);
    EXPECT_NE(text.find("daemon is still running\n"), std::string::npos);
    EXPECT_NE(text.find("Stop daemon\n"), std::string::npos);
    EXPECT_NE(text.find("daemon is not running\n"), std::string::npos);
}

TEST(HttpServer, FallsBackWhenTheFirstPortIsTaken)
{
    const int taken = TestSupport::freePort();
    // Binding and listening on loopback occupies the first candidate, so the server has to fall
    // back to the second.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(taken));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    const int second = TestSupport::freePort();
    HttpServer::setPortCandidates({static_cast<uint16_t>(taken), static_cast<uint16_t>(second)});
    HttpServer::startServer();
    EXPECT_TRUE(HttpServer::isRunning());
    EXPECT_EQ(HttpServer::getListenPort(), second);
    HttpServer::stopServer();

    // No port at all: a line in the debug log, nothing on the terminal, and the count does not stick.
    HttpServer::setPortCandidates({static_cast<uint16_t>(taken)});
    {
        LogCapture log;
        testing::internal::CaptureStderr();
        HttpServer::startServer();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Both checks run inside the scope, while the capture and the stderr redirection are still
        // active.
        EXPECT_NE(log.text().find("MHD_start_daemon failed!"), std::string::npos) << log.text();
    }
    EXPECT_FALSE(HttpServer::isRunning());
    // The port of the run before is not named to peers any more: nothing listens there.
    EXPECT_EQ(HttpServer::getListenPort(), 0);
    HttpServer::stopServer();
    // The failed start left no count behind, so this stop keeps it at 0.
    EXPECT_EQ(HttpServer::startCount(), 0);
    ::close(fd);
}

TEST(HttpServer, ExtractPath)
{
    // The path keeps its query but drops a fragment. A URL with no path, or with no scheme and
    // host, gives an empty string.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://10.0.0.2:8080/transfer/123/0", "/transfer/123/0"},
        {"http://host/a/b?x=1&y", "/a/b?x=1&y"},
        {"http://[::1]:8000/p", "/p"},
        {"http://host:99", ""},
        {"not a url", ""},
        {"/relative/only", ""},
        {"http://host/a#frag", "/a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractPath(c.first), c.second) << c.first;
}

// Members are built in order and destroyed in reverse, so the server stops before the temporary
// directory is removed.
class HttpServerTest : public ::testing::Test {
protected:
    TestSupport::TempDir dir;
    ServerScope server;
};

TEST_F(HttpServerTest, GetWithAndWithoutRange)
{
    const std::string data = pattern(1000, 3);
    HttpServer::addSend(server.url("/g"), 0, 1000, memoryReader(data), nullptr, nullptr);
    // An open-ended range from 100 gives a partial answer with the other 900 bytes.
    RawReply r = rawRequest(server.port(), get("/g", "Range: bytes=100-\r\n"));
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.header("Content-Range"), "bytes 100-1000/1000");
    EXPECT_TRUE(r.body == data.substr(100));

    // A range starting at 0 is answered as a full 200 reply.
    r = rawRequest(server.port(), get("/g", "Range: bytes=0-\r\n"));
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body == data);
    // A range starting exactly at the size still gives a partial answer, but with an empty body.
    r = rawRequest(server.port(), get("/g", "Range: bytes=1000-\r\n"));
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.body.size(), 0u);
    HttpServer::removeFiles({server.url("/g")});

    HttpServer::addSend(server.url("/g2"), 0, 1000, memoryReader(data), nullptr, nullptr);
    r = rawRequest(server.port(), get("/g2"));
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body == data);
    HttpServer::removeFiles({server.url("/g2")});
}

TEST_F(HttpServerTest, RangeWithAnEndServesExactlyThatRange)
{
    const std::string data = pattern(1000, 8);
    HttpServer::addSend(server.url("/r"), 0, 1000, memoryReader(data), nullptr, nullptr);
    struct Case {
        const char* range;
        std::string body;
        const char* contentRange;
    };
    // Range ends are inclusive: 3-4 is two bytes and 0-0 is one.
    const std::vector<Case> cases = {
        {"bytes=3-4", data.substr(3, 2), "bytes 3-4/1000"},
        {"bytes=0-0", data.substr(0, 1), "bytes 0-0/1000"},
        {"bytes=500-999", data.substr(500), "bytes 500-999/1000"},
        {"bytes=990-5000", data.substr(990), "bytes 990-999/1000"},  // an end past the file is cut
    };
    for (const Case& c : cases) {
        const RawReply r = rawRequest(server.port(), get("/r", std::string("Range: ") + c.range + "\r\n"));
        EXPECT_EQ(r.status, 206) << c.range;
        EXPECT_EQ(r.header("Content-Range"), c.contentRange) << c.range;
        EXPECT_TRUE(r.body == c.body) << c.range << ": " << r.body.size() << " bytes";
    }
    // An end before the start, or a start at the size, is answered with 416, unlike bytes=1000-,
    // which gives an empty 206.
    for (const char* bad : {"bytes=5-4", "bytes=1000-1001"})
        EXPECT_EQ(rawRequest(server.port(), get("/r", std::string("Range: ") + bad + "\r\n")).status, 416) << bad;
    HttpServer::removeFiles({server.url("/r")});
}

TEST_F(HttpServerTest, AListedFileSwappedForASymlinkIsNotServed)
{
    const std::string data = pattern(4000, 9), secret = pattern(4000, 10);
    writeFile(dir.file("listed"), data);
    writeFile(dir.file("secret"), secret);
    const std::wstring listed = fromUtf8(dir.file("listed"));
    // The identity is taken while the path still names the regular file, before any swap.
    const FileIdentity identity = FileIdentity::of(listed);
    ASSERT_TRUE(identity.known());
    ASSERT_FALSE(identity.viaLink);

    // After listing, the path is made a link to another file: the server must not follow it. The
    // listed file is kept aside, so its inode number cannot be reused by what comes in its place.
    ASSERT_EQ(::rename(dir.file("listed").c_str(), dir.file("moved").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("secret").c_str(), dir.file("listed").c_str()), 0);
    PassiveHttp channel;
    // The reader gets the identity taken at listing, and the test expects it to refuse whatever
    // the path names now.
    HttpServer::addSend(server.url("/swap"), 0, 4000,
                        FileCallback::makeReader(channel, server.url("/swap"), listed, 4000, identity), nullptr,
                        nullptr);
    RawReply r = rawRequest(server.port(), get("/swap"));
    EXPECT_EQ(r.body.find(secret.substr(0, 64)), std::string::npos);
    // The refusal may take any form, but a full 4000-byte reply with 200 must not happen.
    EXPECT_FALSE(r.answered && r.status == 200 && r.body.size() == 4000);
    HttpServer::removeFiles({server.url("/swap")});

    // Another regular file put in its place (a new inode) is refused as well.
    writeFile(dir.file("replacement"), secret);
    // rename puts a file of the same size under a new inode at the path, so only the identity
    // tells it apart.
    ASSERT_EQ(::rename(dir.file("replacement").c_str(), dir.file("listed").c_str()), 0);
    HttpServer::addSend(server.url("/swap2"), 0, 4000,
                        FileCallback::makeReader(channel, server.url("/swap2"), listed, 4000, identity), nullptr,
                        nullptr);
    r = rawRequest(server.port(), get("/swap2"));
    EXPECT_EQ(r.body.find(secret.substr(0, 64)), std::string::npos);
    HttpServer::removeFiles({server.url("/swap2")});

    // The listed file itself is served.
    writeFile(dir.file("fresh"), data);
    const std::wstring fresh = fromUtf8(dir.file("fresh"));
    // An identity taken from this file itself matches it, so the whole file is served with 200.
    HttpServer::addSend(server.url("/ok"), 0, 4000,
                        FileCallback::makeReader(channel, server.url("/ok"), fresh, 4000, FileIdentity::of(fresh)),
                        nullptr, nullptr);
    r = rawRequest(server.port(), get("/ok"));
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body == data);
    HttpServer::removeFiles({server.url("/ok")});
}

TEST_F(HttpServerTest, PutWritesFromContentRangeAndAnswersBlank)
{
    MemorySink sink;
    // The query is part of the registered URL and has to match the request line.
    const std::string url = server.url("/p?k=v");
    // This device holds the first 500 bytes.
    HttpServer::addRecv(url, 500, 1000, sink.writer(), nullptr, nullptr);
    const std::string body = pattern(500, 4);
    RawReply r = rawRequest(server.port(),
                            "PUT /p?k=v HTTP/1.1\r\nHost: x\r\nContent-Range: bytes 500-1000/1000\r\n"
                            "Content-Length: 500\r\n\r\n" +
                                body);
    EXPECT_EQ(r.status, 200);
    // A successful PUT is answered with a body of one space.
    EXPECT_EQ(r.body, " ");
    // Only the bytes from 500 on are compared, because the zero-filled start was never sent.
    EXPECT_TRUE(sink.bytes.substr(500) == body);
    // A highest of 1000 shows the write ended exactly at the registered size.
    EXPECT_EQ(sink.highest, 1000u);
    HttpServer::removeFiles({url});
}

TEST_F(HttpServerTest, UnknownPathsAndWrongMethodsGet404)
{
    const std::string data = pattern(100);
    MemorySink sink;
    HttpServer::addSend(server.url("/send-only"), 0, 100, memoryReader(data), nullptr, nullptr);
    HttpServer::addRecv(server.url("/recv-only"), 0, 100, sink.writer(), nullptr, nullptr);
    // Each request names a path that is not registered, uses a method the path was not registered
    // for, or adds a query, which changes the URL.
    const std::vector<std::string> requests = {
        get("/nothing"),
        get("/recv-only"),
        "PUT /send-only HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc",
        "DELETE /send-only HTTP/1.1\r\nHost: x\r\n\r\n",
        "POST /recv-only HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc",
        "HEAD /send-only HTTP/1.1\r\nHost: x\r\n\r\n",
        get("/send-only?extra=1"),
    };
    for (const std::string& request : requests) {
        const RawReply r = rawRequest(server.port(), request);
        EXPECT_EQ(r.status, 404) << request;
        EXPECT_TRUE(r.body.empty()) << request;
    }
    // None of these requests reached the writer.
    EXPECT_EQ(sink.highest, 0u);
    HttpServer::removeFiles({server.url("/send-only"), server.url("/recv-only")});
}

TEST_F(HttpServerTest, BadRangeAndLengthHeadersAreRefused)
{
    const std::string data = pattern(1000, 5);
    MemorySink sink;
    HttpServer::addSend(server.url("/g"), 0, 1000, memoryReader(data), nullptr, nullptr);
    HttpServer::addRecv(server.url("/p"), 0, 1000, sink.writer(), nullptr, nullptr);
    // Each Range is malformed, starts past the data, overflows 64 bits, uses another unit or asks
    // for several parts. Each PUT has a bad or out-of-bounds Content-Range or Content-Length, a
    // range that disagrees with its length, or a body larger than the registered 1000 bytes. The
    // chunked body is one chunk of 7d0 hex, which is 2000 bytes.
    const std::vector<std::string> requests = {
        get("/g", "Range: bytes=abc-\r\n"),
        get("/g", "Range: bytes=-100\r\n"),
        get("/g", "Range: bytes= 100-\r\n"),
        get("/g", "Range: bytes=+100-\r\n"),
        get("/g", "Range: bytes=1001-\r\n"),
        get("/g", "Range: bytes=99999999999999999999999-\r\n"),
        get("/g", "Range: bytes=9223372036854775807-\r\n"),
        get("/g", "Range: items=1-\r\n"),
        get("/g", "Range: bytes=1-2,5-6\r\n"),
        "PUT /p HTTP/1.1\r\nHost: x\r\nContent-Range: bytes x-1000/1000\r\nContent-Length: 3\r\n\r\nabc",
        "PUT /p HTTP/1.1\r\nHost: x\r\nContent-Range: bytes 2000-3000/3000\r\nContent-Length: 3\r\n\r\nabc",
        "PUT /p HTTP/1.1\r\nHost: x\r\nContent-Range: bytes 18446744073709551616-1/1\r\nContent-Length: 1\r\n\r\na",
        "PUT /p HTTP/1.1\r\nHost: x\r\nContent-Length: 1001\r\n\r\n" + std::string(1001, 'x'),
        "PUT /p HTTP/1.1\r\nHost: x\r\nContent-Range: bytes 999-1000/1000\r\nContent-Length: 2\r\n\r\nxx",
        "PUT /p HTTP/1.1\r\nHost: x\r\nContent-Length: 12a\r\n\r\nabc",
        "PUT /p HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\nabc",
        "PUT /p HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999999\r\n\r\nabc",
        // No length at all: the body is bounded by the registered size.
        "PUT /p HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n7d0\r\n" + std::string(2000, 'y') +
            "\r\n0\r\n\r\n",
    };
    for (const std::string& request : requests) {
        const RawReply r = rawRequest(server.port(), request);
        const std::string head = request.substr(0, request.find("\r\n\r\n"));
        // The server may drop the connection or answer with a 4xx status; either passes, as long
        // as nothing is treated as a success.
        EXPECT_TRUE(!r.answered || (r.status >= 400 && r.status < 500)) << head << " -> " << r.status;
        // However the request ends, no write may reach past the registered 1000 bytes.
        EXPECT_LE(sink.highest, 1000u) << head;
    }
    // The refused bodies are made of x, so no x in the buffer shows that none of their bytes were
    // written.
    EXPECT_EQ(sink.bytes.find('x'), std::string::npos);
    // Still serving.
    const RawReply ok = rawRequest(server.port(), get("/g", "Range: bytes=10-\r\n"));
    EXPECT_EQ(ok.status, 206);
    EXPECT_TRUE(ok.body == data.substr(10));
    HttpServer::removeFiles({server.url("/g"), server.url("/p")});
}

TEST_F(HttpServerTest, PassiveSendAndReceiveWithActivePeer)
{
    const std::string data = pattern(1500000, 6);
    writeFile(dir.file("src"), data);
    const std::string url = server.url("/passive/send");
    PassiveHttp passive;
    bool sent = false;
    // send blocks until a peer has fetched the file, so it runs on its own thread, and the sleep
    // gives it time to register the URL.
    std::thread serving([&] { sent = passive.send(url, 0, fromUtf8(dir.file("src"))); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ActiveHttp peer;
    // recv from offset 0 with the full size fetches the whole 1500000 bytes by GET.
    EXPECT_TRUE(peer.recv(url, 0, data.size(), fromUtf8(dir.file("got"))));
    serving.join();
    EXPECT_TRUE(sent);
    EXPECT_TRUE(readFile(dir.file("got")) == data);
    // The passive side closed its file once the send finished.
    EXPECT_EQ(passive.openFileCount(), 0u);

    // The peer delivers the rest of a half-received file.
    const std::string url2 = server.url("/passive/recv");
    writeFile(dir.file("half"), data.substr(0, 600000));
    bool received = false;
    // recv from 600000 keeps the 600000 bytes already in half and accepts the rest by PUT.
    std::thread receiving([&] { received = passive.recv(url2, 600000, data.size(), fromUtf8(dir.file("half"))); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The active peer sends from the same offset, so the file ends up whole.
    EXPECT_TRUE(peer.send(url2, 600000, fromUtf8(dir.file("src"))));
    receiving.join();
    EXPECT_TRUE(received);
    EXPECT_TRUE(readFile(dir.file("half")) == data);
}

TEST_F(HttpServerTest, CancelledPassiveChannelReturnsFalseQuickly)
{
    const std::string data = pattern(100);
    PassiveHttp passive;
    // Cancels while send is still waiting for a peer that never comes.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        passive.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(passive.send(server.url("/cancel"), 0, 100, memoryReader(data)));
    // The send must return within 2 s of starting, soon after the cancel at 300 ms.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    canceller.join();
    EXPECT_EQ(rawRequest(server.port(), get("/cancel")).status, 404);  // registration gone
}

TEST_F(HttpServerTest, WaitCompleteGivesUpOnAPeerThatNeverComes)
{
    const std::string data = pattern(100);
    // A URL that was never added fails at once.
    EXPECT_FALSE(HttpServer::waitComplete({server.url("/never-registered")}));
    HttpServer::addSend(server.url("/lonely"), 0, 100, memoryReader(data), nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(HttpServer::waitComplete({server.url("/lonely")}));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // With a registration but no peer, the bounds expect the wait to give up after 15.5 to 18.5
    // seconds.
    EXPECT_GT(seconds, 15.5);
    EXPECT_LT(seconds, 18.5);
}

namespace {

// A peer that asks for a file and then stops reading, holding the connection open.
class StalledReader {
public:
    // Connects over loopback, sends the request, and reads until at least readAtLeast bytes have
    // arrived. It then stops reading but keeps the socket open, so the server's sending stalls
    // once the socket buffers fill.
    StalledReader(int port, const std::string& request, size_t readAtLeast)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        // If connect fails, received stays 0, which the caller's check of received() exposes.
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
            return;
        ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
        // A 5-second receive timeout ends the loop if the server stops sending.
        timeval tv{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        char buffer[65536];
        while (received_ < readAtLeast) {
            const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
            // A timeout, an error or a closed connection stops the reading early.
            if (n <= 0)
                break;
            received_ += static_cast<size_t>(n);
        }
    }
    ~StalledReader() { close(); }
    void close()
    {
        // Setting fd_ to -1 makes a second close, such as the destructor's after an explicit
        // close, do nothing.
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    size_t received() const { return received_; }

private:
    int fd_ = -1;
    size_t received_ = 0;
};

}  // namespace

// A stray request for the tail of a file, while the peer's own request is still under way, must not
// make the sending side count the file as delivered; nor may a stray PUT write past the bytes held.
TEST_F(HttpServerTest, StrayRangeNeitherCompletesNorWritesAFile)
{
    // 64 shifted left by 20 is 67108864 bytes, so the stray range below starts at 67108764.
    const unsigned long size = 64ul << 20;  // far more than the socket buffers hold
    // Each byte is computed from its offset, so any range can be served without a file and without
    // keeping state.
    auto reader = [](char* buffer, unsigned long offset, unsigned long length) -> long {
        for (unsigned long i = 0; i < length; ++i)
            buffer[i] = static_cast<char>((offset + i) * 7);
        return static_cast<long>(length);
    };
    const std::string url = server.url("/stray/send");
    PassiveHttp passive;
    std::atomic<int> sent{-1};
    // sent stays -1 while send is waiting, then becomes 1 on success or 0 on failure.
    std::thread serving([&] { sent = passive.send(url, 0, size, reader) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the registration is made

    // The receiver takes 1 MiB of the file, then stops reading and holds the connection open.
    StalledReader receiver(server.port(), get("/stray/send"), 1 << 20);
    ASSERT_GE(receiver.received(), 1u << 20);
    const RawReply stray =
        rawRequest(server.port(), get("/stray/send", "Range: bytes=" + std::to_string(size - 100) + "-\r\n"));
    EXPECT_EQ(stray.status, 206);  // still answered, but it speaks for nobody
    EXPECT_EQ(stray.body.size(), 100u);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // 800 ms after the stray request fetched the final bytes, the send must still be waiting.
    EXPECT_EQ(sent.load(), -1) << "the send ended while the receiver held only part of the file";

    receiver.close();  // the receiver's connection breaks off
    serving.join();    // the broken request ends the wait at once
    // The broken connection makes the send fail instead of counting the file as delivered.
    EXPECT_EQ(sent.load(), 0);

    // The receiving side: a PUT that starts past the bytes held is refused and writes nothing.
    MemorySink sink;
    const std::string putUrl = server.url("/stray/recv");
    // This device holds 200 bytes, so a PUT starting at 900 would leave a gap.
    HttpServer::addRecv(putUrl, 200, 1000, sink.writer(), nullptr, nullptr);
    const RawReply put = rawRequest(server.port(),
                                    "PUT /stray/recv HTTP/1.1\r\nHost: x\r\nContent-Range: bytes "
                                    "900-1000/1000\r\nContent-Length: 100\r\n\r\n" +
                                        std::string(100, 'z'));
    // The PUT is refused with 416, and the writer is never called.
    EXPECT_EQ(put.status, 416);
    EXPECT_EQ(sink.highest, 0u);
    HttpServer::removeFiles({putUrl});
}
