#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "CliTestUtil.h"

using namespace CliTest;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A loopback port whose connections the kernel completes but nobody ever answers.
class SilentPort {
public:
    SilentPort()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        ::listen(fd_, 16);
        socklen_t length = sizeof(addr);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentPort() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One GET of `url` (http://127.0.0.1:PORT/path) with extra header lines; the status and body length.
std::pair<int, size_t> rawGet(const std::string& url, const std::string& headers)
{
    const size_t hostAt = url.find("://") + 3;
    const size_t pathAt = url.find('/', hostAt);
    const int port = std::stoi(url.substr(url.find(':', hostAt) + 1));
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
        const std::string request =
            "GET " + url.substr(pathAt) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "Connection: close\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            reply.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    const size_t bodyAt = reply.find("\r\n\r\n");
    if (reply.compare(0, 9, "HTTP/1.1 ") != 0 || bodyAt == std::string::npos)
        return {0, 0};
    return {std::stoi(reply.substr(9, 3)), reply.size() - bodyAt - 4};
}

// The first direct transfer URL (served by the sender) in a receiver's verbose log.
std::string transferUrl(const std::string& log)
{
    const size_t at = log.find("/ostrel/");
    if (at == std::string::npos)
        return std::string();
    const size_t begin = log.rfind("http://", at);
    const size_t end = log.find_first_of("\"\n ,", at);
    return begin == std::string::npos ? std::string() : log.substr(begin, end - begin);
}

class CliHardening : public CliFixture {};

struct UsageCase {
    std::vector<std::string> args;
    const char* says;  // expected in the first line on standard error
};

// Bad keys, ports and URLs are caught before anything is sent: exit 2 at once, with a line that
// names the problem. The API URL points at a closed port, so a key that reached the network would
// end with "cannot reach the service" (exit 1) instead.
TEST_F(CliHardening, MalformedKeysPortsAndUrlsAreUsageErrors)
{
    const TestSupport::RefusedPort refused;
    const std::string dead = "http://127.0.0.1:" + std::to_string(refused.port()) + "/api/v1/";
    writeFile(temp.file("f.txt"), "x");
    const std::string out = temp.file("r");
    const std::vector<UsageCase> cases = {
        {{"receive", "abcdef", "--api-url", dead}, "'abcdef' is not a key"},
        {{"receive", "1234567", "--api-url", dead}, "'1234567' is not a key"},
        {{"receive", "12345", "--api-url", dead}, "'12345' is not a key"},
        {{"receive", "", "--api-url", dead}, "an empty key is not a key"},
        {{"receive", "123 45x", "--api-url", dead}, "is not a key"},
        {{"receive", "123456-", "--api-url", dead}, "is not a key"},
        {{"receive", "123456", "--port", "70000", "--api-url", dead}, "--port must be a port number from 1 to 65535"},
        {{"receive", "123456", "--port", "0", "--api-url", dead}, "--port must be a port number"},
        {{"receive", "123456", "--api-url", "ftp://127.0.0.1/api/v1/"}, "--api-url must be an http:// or https:// URL"},
        {{"send", temp.file("f.txt"), "--api-url", "file:///etc/"}, "--api-url must be an http:// or https:// URL"},
        {{"send", temp.file("f.txt"), "--api-url", "http:///nohost"}, "--api-url must be an http"},
        {{"listen", "--api-url", dead, "--push-url", "gopher://127.0.0.1/"}, "--push-url must be an http"},
    };
    for (const auto& c : cases) {
        auto p = process("usage");
        std::vector<std::string> all = c.args;
        all.insert(all.end(), {"--data-dir", b.dataDir});
        if (c.args[0] == "receive")
            all.insert(all.end(), {"-o", out});
        const auto start = Clock::now();
        p->start(all);
        EXPECT_EQ(p->wait(20000), 2) << c.says << "\n" << p->err();
        EXPECT_LT(secondsSince(start), 5.0) << c.says;
        const std::string err = p->err();
        EXPECT_TRUE(contains(err.substr(0, err.find('\n')), c.says)) << err;
    }

    // Groups of digits split by blanks or dashes are keys: these go to the (absent) service.
    const std::vector<std::string> keys = {"123 456", "123-456", " 654321 ", "12 34 56"};
    std::vector<std::unique_ptr<CliProcess>> runs;
    for (size_t i = 0; i < keys.size(); ++i) {
        runs.push_back(process("key" + std::to_string(i)));
        runs.back()->start(
            {"receive", keys[i], "--api-url", dead, "--data-dir", temp.file("d" + std::to_string(i)), "-o", out});
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(runs[i]->wait(30000), 1) << keys[i] << ": " << runs[i]->err();
        const std::string err = runs[i]->err();
        EXPECT_TRUE(contains(err, "cannot reach the service at " + dead)) << keys[i] << ": " << err;
    }
}

// A service that takes the connection and never answers: the client gives up within a bounded time
// and says so, instead of waiting forever.
TEST_F(CliHardening, ServiceThatNeverAnswersEndsWithAReason)
{
    const SilentPort silent;
    const std::string url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/api/v1/";
    auto p = process("receive");
    const auto start = Clock::now();
    p->start({"receive", "123456", "--api-url", url, "--data-dir", b.dataDir, "-o", temp.file("r")});
    // Said within seconds, long before the attempts give up.
    const std::string notice = p->waitForLine(
        [](const std::string& l) { return l.find("has not answered yet; still trying") != std::string::npos; }, 30000);
    EXPECT_FALSE(notice.empty()) << p->out() << p->err();
    EXPECT_LT(secondsSince(start), 30.0);
    EXPECT_EQ(p->wait(120000), 1) << p->err();
    const double took = secondsSince(start);
    EXPECT_LT(took, 90.0);  // three attempts, each ended by the low-speed limit
    std::printf("gave up on the silent service after %.1f s\n", took);
    EXPECT_TRUE(contains(p->err(), "cannot reach the service at " + url + ": it did not answer in time")) << p->err();
}

// The file server loses track of a direct transfer (the service stops) while the bytes keep flowing
// peer to peer: both sides end successfully, say that the service was not told, and the file is whole.
TEST_F(CliHardening, DirectTransferThatOutlivesTheServiceSucceeds)
{
    const std::string big = temp.file("big.bin");
    writeRandomFile(big, 16, 21);
    const std::string recv = temp.file("recv");
    auto sender = process("send");
    sender->start(args(a, "send", {"--mode", "direct", big}));
    const std::string key = sender->waitForKey(20000);
    ASSERT_FALSE(key.empty()) << sender->err();
    auto receiver = process("receive");
    receiver->start(args(b, "receive", {key, "-o", recv, "--limit-rate", "4M"}));
    ASSERT_TRUE(
        waitUntil([&] { return fileSize(recv + "/big.bin.trovanti") >= (3u << 20) || !receiver->running(); }, 30000));
    ASSERT_TRUE(receiver->running()) << receiver->err();
    service.stop();

    EXPECT_EQ(receiver->wait(60000), 0) << receiver->err();
    EXPECT_TRUE(sameContent(recv + "/big.bin", big));
    EXPECT_FALSE(isFile(recv + "/big.bin.trovanti"));
    EXPECT_TRUE(contains(receiver->err(), "could not be told")) << receiver->err();
    EXPECT_EQ(sender->wait(60000), 0) << sender->err();
    EXPECT_TRUE(contains(sender->err(), "could not be told")) << sender->err();
}

// During a live direct receive, one stray GET of the transfer URL for the last bytes: the sender must not
// count the file as sent (and end) while the receiver holds only part of it.
TEST_F(CliHardening, StrayRangeDoesNotEndADirectSend)
{
    const std::string big = temp.file("big.bin");
    writeRandomFile(big, 16, 23);
    const uint64_t size = fileSize(big);
    const std::string recv = temp.file("recv");
    auto sender = process("send");
    // The stray request below is raw HTTP: the sender's server speaks it as an older client's does.
    ::setenv("TROVANTI_PEER_TLS", "0", 1);
    sender->start(args(a, "send", {"--mode", "direct", big}));
    ::unsetenv("TROVANTI_PEER_TLS");
    const std::string key = sender->waitForKey(20000);
    ASSERT_FALSE(key.empty()) << sender->err();
    auto receiver = process("receive");
    receiver->start(args(b, "receive", {key, "-o", recv, "--limit-rate", "2M", "-v"}));
    std::string url;
    ASSERT_TRUE(waitUntil(
        [&] {
            url = transferUrl(receiver->err());
            return (!url.empty() && fileSize(recv + "/big.bin.trovanti") >= (1u << 20)) || !receiver->running();
        },
        30000));
    ASSERT_TRUE(receiver->running()) << receiver->err();

    const auto stray = rawGet(url, "Range: bytes=" + std::to_string(size - 100) + "-\r\n");
    EXPECT_EQ(stray.first, 206) << url;
    EXPECT_EQ(stray.second, 100u);
    EXPECT_FALSE(waitUntil([&] { return !sender->running(); }, 1500)) << sender->out();
    EXPECT_LT(fileSize(recv + "/big.bin.trovanti"), size);

    EXPECT_EQ(receiver->wait(60000), 0) << receiver->err().substr(0, 2000);
    EXPECT_EQ(sender->wait(30000), 0) << sender->err();
    EXPECT_TRUE(sameContent(recv + "/big.bin", big));
}

// An upload whose relay goes away names the service, not the receiver.
TEST_F(CliHardening, UploadToAServiceThatStopsNamesTheService)
{
    const std::string big = temp.file("big.bin");
    writeRandomFile(big, 16, 22);
    auto sender = process("send");
    sender->start(args(a, "send", {"--mode", "upload", "--limit-rate", "2M", "--json", big}));
    // Part of the file is on the relay.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& e : sender->events())
                if (e.get("event", "").asString() == "progress" && e.get("moved", 0).asUInt64() >= (1u << 20))
                    return true;
            return !sender->running();
        },
        30000));
    ASSERT_TRUE(sender->running()) << sender->err();
    const std::string apiUrl = service.apiUrl();
    service.stop();
    EXPECT_EQ(sender->wait(60000), 1) << sender->err();
    const std::string err = sender->err();
    EXPECT_TRUE(contains(err, "cannot reach the service at " + apiUrl)) << err;
    EXPECT_FALSE(contains(err, "receiver")) << err;
}

// The service refuses lookups after a few unknown keys (here 3): a valid key then fails with that
// cause and a time to retry, not with a peer that "did not connect".
class CliLookupLimit : public CliFixture {
protected:
    CliLookupLimit() : CliFixture({"--lookup-limit", "3"}) {}
};

TEST_F(CliLookupLimit, TooManyUnknownKeysIsNamedWithWhenToRetry)
{
    writeFile(temp.file("f.txt"), "some bytes");
    auto sender = process("send");
    sender->start(args(a, "send", {"--mode", "upload", temp.file("f.txt")}));
    const std::string key = sender->waitForKey(20000);
    ASSERT_FALSE(key.empty()) << sender->err();
    ASSERT_EQ(sender->wait(30000), 0) << sender->err();

    for (const char* unknown : {"900001", "900002", "900003"}) {
        auto p = process("guess");
        p->start(args(b, "receive", {unknown, "-o", temp.file("r")}));
        EXPECT_EQ(p->wait(30000), 1);
        EXPECT_TRUE(contains(p->err(), "unknown key")) << p->err();
    }
    auto p = process("receive");
    p->start(args(b, "receive", {key, "-o", temp.file("r")}));
    EXPECT_EQ(p->wait(30000), 1) << p->err();
    const std::string err = p->err();
    EXPECT_TRUE(contains(err, "too many unknown keys")) << err;
    EXPECT_TRUE(contains(err, "try again in")) << err;
    EXPECT_FALSE(contains(err, "did not connect")) << err;
}

}  // namespace

namespace {

// Wrong passwords one after another (the first one here is free, then the service makes each
// further try wait 1, 2, 4 ... s): a sign-in inside such a wait says so, with the wait, and does
// not blame the password.
class CliGuessLimit : public CliFixture {
protected:
    CliGuessLimit() : CliFixture({"--guess-free", "1"}) {}

    int login(const std::string& password, std::string& err)
    {
        auto p = process("login");
        p->start(args(a, "login", {"carol", "--password-stdin"}), password + "\n");
        const int status = p->wait(30000);
        err = p->err();
        return status;
    }
};

TEST_F(CliGuessLimit, TooManyWrongPasswordsSaysWhenToRetry)
{
    auto reg = process("register");
    reg->start(args(a, "register", {"carol", "--password-stdin"}), "s3cret-pw\n");
    ASSERT_EQ(reg->wait(30000), 0) << reg->err();
    std::string err;
    // Each wait is waited out, so every one of these is a counted failure; the last one leaves 8 s.
    for (int wait : {1, 2, 4, 0}) {
        EXPECT_EQ(login("not-it", err), 1);
        EXPECT_TRUE(contains(err, "wrong user id or password")) << err;
        ::usleep(static_cast<useconds_t>(wait * 1000000 + 200000));
    }
    EXPECT_EQ(login("s3cret-pw", err), 1);
    EXPECT_TRUE(contains(err, "too many attempts")) << err;
    EXPECT_TRUE(contains(err, "try again in ")) << err;
    EXPECT_FALSE(contains(err, "try again in a minute")) << err;
    EXPECT_FALSE(contains(err, "unknown keys")) << err;
    EXPECT_FALSE(contains(err, "wrong user id or password")) << err;
}

}  // namespace
