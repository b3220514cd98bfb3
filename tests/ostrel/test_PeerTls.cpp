#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ostrel/ActiveHttp.h"
#include "ostrel/HttpServer.h"
#include "ostrel/PeerTls.h"
#include "support/FreePort.h"
#include "support/TempDir.h"

using namespace Ostrel;

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `openssl s_server` with a key of its own, echoing whatever a client sends to a file: a peer's
// address taken over by someone who does not hold the peer's key. Its certificate names `altName`
// (a subjectAltName value; none when empty), by default the name every peer certificate carries.
class Impostor {
public:
    explicit Impostor(const TestSupport::TempDir& dir,
                      const std::string& altName = std::string("DNS:") + PeerTls::kHostName, int atPort = 0)
    {
        static int count = 0;
        const std::string base = dir.file("impostor" + std::to_string(++count));
        out_ = base + ".out";
        const std::string key = base + ".key";
        const std::string cert = base + ".pem";
        const std::string make =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 "
            "-subj /CN=impostor " +
            (altName.empty() ? std::string() : "-addext subjectAltName=" + altName + " ") + "-keyout " + key +
            " -out " + cert + " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0)
            throw std::runtime_error("openssl could not make a key");
        const std::string hash = base + ".hash";
        const std::string pin = "openssl pkey -in " + key +
                                " -pubout -outform der 2>/dev/null | openssl dgst -sha256 "
                                "-binary | openssl base64 -A > " +
                                hash;
        if (std::system(pin.c_str()) != 0)
            throw std::runtime_error("openssl could not hash the key");
        ownHash = slurp(hash);
        port = atPort > 0 ? atPort : TestSupport::freePort();
        // Its standard input stays open: at end of input s_server would end the connection.
        if (::pipe(input_) != 0)
            throw std::runtime_error("no pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input_[0], 0);
            const int fd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            const std::string accept = std::to_string(port);
            ::execlp("openssl", "openssl", "s_server", "-quiet", "-accept", accept.c_str(), "-cert", cert.c_str(),
                     "-key", key.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Listening once a connection is accepted.
        for (int i = 0; i < 200; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(static_cast<uint16_t>(port));
            const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            ::close(fd);
            if (up)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~Impostor()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(input_[0]);
        ::close(input_[1]);
    }
    std::string received() const { return slurp(out_); }

    int port = 0;
    std::string ownHash;

private:
    std::string out_;
    pid_t pid_ = -1;
    int input_[2] = {-1, -1};
};

long storeInto(std::string& stored, const char* data, unsigned long length)
{
    stored.append(data, length);
    return static_cast<long>(length);
}

// Asks the impostor for `path` through `channel`; true once the request got through to it.
bool requestReaches(ActiveHttp& channel, const Impostor& impostor, const std::string& path)
{
    std::string stored;
    const std::string url = "https://127.0.0.1:" + std::to_string(impostor.port) + path;
    std::thread fetch([&] {
        channel.recv(url, 0, 10,
                     [&](const char* p, unsigned long, unsigned long n) { return storeInto(stored, p, n); });
    });
    bool reached = false;
    for (int i = 0; i < 200 && !reached; ++i) {
        reached = impostor.received().find("GET " + path) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    channel.cancel();
    fetch.join();
    return reached;
}

// A TCP relay between a client and the embedded server that keeps every byte the server sent, so
// that a test can look at the TLS records on the wire. It relays one connection after another.
class WireTap {
public:
    explicit WireTap(int target) : target_(target)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = loopback(0);
        socklen_t length = sizeof addr;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, 4) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
            throw std::runtime_error("the tap cannot listen");
        port = ntohs(addr.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~WireTap()
    {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    std::vector<unsigned char> fromServer()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return fromServer_;
    }

    int port = 0;

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        return addr;
    }
    void run()
    {
        while (!stop_) {
            pollfd waiting{listen_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) != 1)
                continue;
            const int client = ::accept(listen_, nullptr, nullptr);
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr = loopback(target_);
            if (client >= 0 && server >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
                relay(client, server);
            ::close(client);
            ::close(server);
        }
    }
    void relay(int client, int server)
    {
        std::vector<char> buffer(256 * 1024);
        while (!stop_) {
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(fds, 2, 50) < 1)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    return;
                if (fds[i].fd == server) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    fromServer_.insert(fromServer_.end(), buffer.data(), buffer.data() + n);
                }
                const int to = fds[i].fd == server ? client : server;
                for (ssize_t sent = 0; sent < n;) {
                    const ssize_t m = ::send(to, buffer.data() + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
                    if (m <= 0)
                        return;
                    sent += m;
                }
            }
        }
    }

    int target_;
    int listen_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<unsigned char> fromServer_;
    std::thread thread_;
};

// The lengths of the TLS records in a byte stream (each record: type, version, 16-bit length).
std::vector<size_t> recordLengths(const std::vector<unsigned char>& wire)
{
    std::vector<size_t> lengths;
    size_t at = 0;
    while (at + 5 <= wire.size()) {
        const size_t length = (static_cast<size_t>(wire[at + 3]) << 8) | wire[at + 4];
        lengths.push_back(length);
        at += 5 + length;
    }
    return lengths;
}

// What `openssl s_client` prints (with its handshake messages) after a handshake with
// 127.0.0.1:port in which it offers `suites` in that order.
std::string handshake(int port, const std::string& suites)
{
    const std::string command =
        "timeout 30 openssl s_client -brief -msg -tls1_3 -connect 127.0.0.1:" + std::to_string(port) +
        " -ciphersuites " + suites + " </dev/null 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out)
        return std::string();
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out))
        text += buffer;
    ::pclose(out);
    return text;
}

std::string lineAfter(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return std::string();
    const size_t end = text.find_first_of("\r\n", at);
    return text.substr(at + key.size(), end - at - key.size());
}

size_t occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}
}  // namespace

TEST(PeerTls, IdentityIsAPinnableP256Key)
{
    const PeerTls::Identity& id = PeerTls::identity();
    ASSERT_TRUE(PeerTls::isHash(id.publicKeyHash)) << id.publicKeyHash;
    EXPECT_NE(id.certificatePem.find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_NE(id.keyPem.find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(&PeerTls::identity(), &id);  // one per process
    EXPECT_EQ(PeerTls::pinFor(id.publicKeyHash), "sha256//" + id.publicKeyHash);
    for (const char* bad : {"", "short=", "not base64 at all, but forty-four chars long=",
                            "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})
        EXPECT_FALSE(PeerTls::isHash(bad)) << bad;
}

TEST(PeerTls, PeerUrlsAreAddressedToTheCertificateName)
{
    const std::string name = PeerTls::kHostName;
    struct Case {
        const char* url;
        std::string namedUrl;
        std::string connectTo;
    } cases[] = {
        {"https://127.0.0.1:8080/ostrel/a%2Fb/0", "https://" + name + ":8080/ostrel/a%2Fb/0",
         name + ":8080:127.0.0.1:8080"},
        {"https://192.168.1.20/ostrel/x/1?y=2", "https://" + name + "/ostrel/x/1?y=2", name + ":443:192.168.1.20:443"},
        {"https://[::1]:3882/ostrel/x/0", "https://" + name + ":3882/ostrel/x/0", name + ":3882:[::1]:3882"},
        {"https://[fe80::1%25eth0]:3882/f", "https://" + name + ":3882/f", name + ":3882:[fe80::1%25eth0]:3882"},
    };
    for (const Case& c : cases) {
        std::string namedUrl, connectTo;
        ASSERT_TRUE(PeerTls::addressedToPeerName(c.url, namedUrl, connectTo)) << c.url;
        EXPECT_EQ(namedUrl, c.namedUrl) << c.url;
        EXPECT_EQ(connectTo, c.connectTo) << c.url;
    }
    for (const char* notPinnable : {"http://127.0.0.1:8080/ostrel/a/0", "file:///etc/passwd", "no url at all", ""}) {
        std::string namedUrl, connectTo;
        EXPECT_FALSE(PeerTls::addressedToPeerName(notPinnable, namedUrl, connectTo)) << notPinnable;
    }
}

// The service named one key; the server at the address holds another. Nothing is sent to it.
TEST(PeerTls, ImpostorWithAnotherKeyIsRefusedBeforeAByteIsSent)
{
    TestSupport::TempDir dir("trovanti-peer-tls");
    Impostor impostor(dir);
    ActiveHttp channel;
    channel.setRetryTime(0);
    channel.setTlsCheck({"", PeerTls::pinFor(PeerTls::identity().publicKeyHash)});
    std::string stored;
    const std::string url = "https://127.0.0.1:" + std::to_string(impostor.port) + "/ostrel/secret/0";
    EXPECT_FALSE(channel.recv(url, 0, 10,
                              [&](const char* p, unsigned long, unsigned long n) { return storeInto(stored, p, n); }));
    EXPECT_TRUE(channel.isTlsRefused());
    EXPECT_TRUE(stored.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(impostor.received().find("/ostrel/secret"), std::string::npos) << impostor.received();

    // The control: pinned to the impostor's own key, the same request does reach it.
    ActiveHttp pinned;
    pinned.setRetryTime(0);
    pinned.setTlsCheck({"", PeerTls::pinFor(impostor.ownHash)});
    EXPECT_TRUE(requestReaches(pinned, impostor, "/ostrel/secret/0")) << impostor.received();
    EXPECT_FALSE(pinned.isTlsRefused());
}

// The host name check stays on: the pinned key in a certificate that does not name the peer name
// (another name, the very address connected to, no name at all) is refused too.
TEST(PeerTls, PinnedKeyUnderAnotherNameIsRefused)
{
    TestSupport::TempDir dir("trovanti-peer-tls");
    for (const char* altName : {"DNS:other.trovanti.invalid", "IP:127.0.0.1", ""}) {
        Impostor impostor(dir, altName);
        ActiveHttp channel;
        channel.setRetryTime(0);
        channel.setTlsCheck({"", PeerTls::pinFor(impostor.ownHash)});
        std::string stored;
        const std::string url = "https://127.0.0.1:" + std::to_string(impostor.port) + "/ostrel/named/0";
        EXPECT_FALSE(channel.recv(url, 0, 10, [&](const char* p, unsigned long, unsigned long n) {
            return storeInto(stored, p, n);
        })) << altName;
        EXPECT_TRUE(channel.isTlsRefused()) << altName;
        EXPECT_TRUE(stored.empty()) << altName;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(impostor.received().find("/ostrel/named"), std::string::npos) << altName << impostor.received();
    }
}

// The embedded server speaks TLS with the process's key; a client pinning that key gets the file.
TEST(PeerTls, EmbeddedServerServesThePinnedKey)
{
    ::unsetenv("TROVANTI_PEER_TLS");
    HttpServer::setPortCandidates({static_cast<uint16_t>(TestSupport::freePort())});
    HttpServer::startServer();
    ASSERT_TRUE(HttpServer::isRunning());
    EXPECT_EQ(HttpServer::publicKeyHash(), PeerTls::identity().publicKeyHash);
    const std::string data = "pinned bytes";
    const std::string url = "https://127.0.0.1:" + std::to_string(HttpServer::getListenPort()) + "/ostrel/t/0";
    std::atomic<bool> cancel{false};
    HttpServer::addSend(
        url, 0, data.size(),
        [&](char* buffer, unsigned long offset, unsigned long length) -> long {
            const size_t n = std::min<size_t>(length, data.size() - offset);
            std::memcpy(buffer, data.data() + offset, n);
            return static_cast<long>(n);
        },
        nullptr, &cancel);
    ActiveHttp channel;
    channel.setRetryTime(0);
    channel.setTlsCheck({"", PeerTls::pinFor(PeerTls::identity().publicKeyHash)});
    std::string got;
    EXPECT_TRUE(channel.recv(url, 0, data.size(), [&](const char* p, unsigned long, unsigned long n) -> long {
        got.append(p, n);
        return static_cast<long>(n);
    }));
    EXPECT_EQ(got, data);
    // Without a pin, the self-signed certificate does not verify.
    ActiveHttp unpinned;
    unpinned.setRetryTime(0);
    EXPECT_FALSE(unpinned.recv(
        url, 0, data.size(), [](const char*, unsigned long, unsigned long n) -> long { return static_cast<long>(n); }));
    EXPECT_TRUE(unpinned.isTlsRefused());
    HttpServer::removeFiles({url});
    HttpServer::stopServer();
}

// The peer restarted at the same address with a new key pair while a file was half received. The
// resumed request is refused (although this channel holds a TLS session with the old key) and
// nothing reaches the new server or the file; pinned to the key the service then hands out, the
// request goes through.
TEST(PeerTls, ResumeAfterThePeerRestartedWithANewKeyIsRefused)
{
    ::unsetenv("TROVANTI_PEER_TLS");
    const int port = TestSupport::freePort();
    HttpServer::setPortCandidates({static_cast<uint16_t>(port)});
    HttpServer::startServer();
    ASSERT_TRUE(HttpServer::isRunning());
    const std::string data = "0123456789abcdefghij";
    const std::string base = "https://127.0.0.1:" + std::to_string(port) + "/ostrel/resume/";
    std::atomic<bool> cancel{false};
    for (const char* file : {"0", "1"})
        HttpServer::addSend(
            base + file, 0, data.size(),
            [&](char* buffer, unsigned long offset, unsigned long length) -> long {
                const size_t n = std::min<size_t>(length, data.size() - offset);
                std::memcpy(buffer, data.data() + offset, n);
                return static_cast<long>(n);
            },
            nullptr, &cancel);
    ActiveHttp channel;
    channel.setRetryTime(0);
    channel.setTlsCheck({"", PeerTls::pinFor(PeerTls::identity().publicKeyHash)});
    std::string whole;
    ASSERT_TRUE(channel.recv(base + "0", 0, data.size(),
                             [&](const char* p, unsigned long, unsigned long n) { return storeInto(whole, p, n); }));
    ASSERT_EQ(whole, data);
    // The second file stops half way: the receiver stores ten bytes, then its disk fails.
    std::string half;
    EXPECT_FALSE(channel.recv(base + "1", 0, data.size(), [&](const char* p, unsigned long, unsigned long n) -> long {
        if (half.size() >= 10)
            return -1;
        const unsigned long take = std::min<unsigned long>(n, 10 - half.size());
        half.append(p, take);
        return static_cast<long>(take);
    }));
    ASSERT_EQ(half, data.substr(0, 10));
    HttpServer::removeFiles({base + "0", base + "1"});
    HttpServer::stopServer();
    ASSERT_FALSE(HttpServer::isRunning());

    TestSupport::TempDir dir("trovanti-peer-tls");
    Impostor restarted(dir, std::string("DNS:") + PeerTls::kHostName, port);
    std::string rest;
    EXPECT_FALSE(channel.recv(base + "1", 10, data.size(),
                              [&](const char* p, unsigned long, unsigned long n) { return storeInto(rest, p, n); }));
    EXPECT_TRUE(channel.isTlsRefused());
    EXPECT_TRUE(rest.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(restarted.received().find("/ostrel/resume"), std::string::npos) << restarted.received();

    ActiveHttp repinned;
    repinned.setRetryTime(0);
    repinned.setTlsCheck({"", PeerTls::pinFor(restarted.ownHash)});
    EXPECT_TRUE(requestReaches(repinned, restarted, "/ostrel/resume/1")) << restarted.received();
}

// Whatever order a peer offers, the server takes AES-128-GCM when the peer has it: with AES-NI it
// costs a quarter less than AES-256-GCM, and file bytes are nearly all these connections carry.
// Choosing by its own order does not cost a handshake round.
TEST(PeerTls, EmbeddedServerPrefersAes128Gcm)
{
    ::unsetenv("TROVANTI_PEER_TLS");
    HttpServer::setPortCandidates({static_cast<uint16_t>(TestSupport::freePort())});
    HttpServer::startServer();
    ASSERT_TRUE(HttpServer::isRunning());
    const int port = HttpServer::getListenPort();
    const struct {
        const char* offered;
        const char* taken;
    } cases[] = {
        {"TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256", "TLS_AES_128_GCM_SHA256"},
        {"TLS_CHACHA20_POLY1305_SHA256:TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256", "TLS_AES_128_GCM_SHA256"},
        {"TLS_AES_256_GCM_SHA384", "TLS_AES_256_GCM_SHA384"},  // a peer without it is still served
        {"TLS_CHACHA20_POLY1305_SHA256", "TLS_CHACHA20_POLY1305_SHA256"},
    };
    for (const auto& c : cases) {
        const std::string text = handshake(port, c.offered);
        EXPECT_EQ(lineAfter(text, "Ciphersuite: "), c.taken) << c.offered << "\n" << text;
        // The key share the client sent first is taken: no HelloRetryRequest round.
        EXPECT_EQ(occurrences(text, "ClientHello"), 1u) << c.offered << "\n" << text;
        EXPECT_NE(lineAfter(text, "Temp Key: ").find("X25519"), std::string::npos) << c.offered << "\n" << text;
    }
    HttpServer::stopServer();
}

// A file served over TLS goes out in full 16 KiB records (one record per 16 KiB, not one per small
// block), from a resume offset that is not a multiple of any block size, and arrives bit-exact.
TEST(PeerTls, LargeFileGoesOutInFullRecordsFromAnOffset)
{
    ::unsetenv("TROVANTI_PEER_TLS");
    HttpServer::setPortCandidates({static_cast<uint16_t>(TestSupport::freePort())});
    HttpServer::startServer();
    ASSERT_TRUE(HttpServer::isRunning());
    std::string data(3 * 1024 * 1024 + 777, '\0');
    uint32_t x = 2463534242u;
    for (char& c : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    const unsigned long offset = 100003;
    WireTap tap(HttpServer::getListenPort());
    const std::string url = "https://127.0.0.1:" + std::to_string(tap.port) + "/ostrel/records/0";
    std::atomic<bool> cancel{false};
    std::atomic<int> reads{0};
    HttpServer::addSend(
        url, offset, data.size(),
        [&](char* buffer, unsigned long at, unsigned long length) -> long {
            ++reads;
            const size_t n = std::min<size_t>(length, data.size() - at);
            std::memcpy(buffer, data.data() + at, n);
            return static_cast<long>(n);
        },
        nullptr, &cancel);
    ActiveHttp channel;
    channel.setRetryTime(0);
    channel.setTlsCheck({"", PeerTls::pinFor(PeerTls::identity().publicKeyHash)});
    std::string got;
    ASSERT_TRUE(channel.recv(url, offset, data.size(), [&](const char* p, unsigned long at, unsigned long n) -> long {
        if (at != offset + got.size())
            return -1;
        return storeInto(got, p, n);
    }));
    EXPECT_TRUE(got == data.substr(offset)) << "the bytes differ";
    HttpServer::removeFiles({url});
    HttpServer::stopServer();

    const size_t body = data.size() - offset;
    // TLS 1.3 with AES-GCM: 16384 bytes of data, the inner content type and the 16-byte tag.
    const size_t fullRecord = 16384 + 1 + 16;
    const std::vector<size_t> records = recordLengths(tap.fromServer());
    size_t full = 0;
    for (size_t length : records)
        full += length >= fullRecord ? 1 : 0;
    EXPECT_GE(full, body / 16384 - 1) << records.size() << " records";
    // Beside the full ones only the handshake, the headers, session tickets and the last piece.
    EXPECT_LE(records.size(), full + 10) << full << " full records";
    // The file is read in large blocks, not in record-sized ones.
    EXPECT_LE(reads.load(), static_cast<int>(body / (64 * 1024)) + 2);
}
