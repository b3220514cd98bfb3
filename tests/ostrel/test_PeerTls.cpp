#include <arpa/inet.h>
#include <fcntl.h>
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
#include <sstream>
#include <thread>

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
// address taken over by someone who does not hold the peer's key.
class Impostor {
public:
    explicit Impostor(const TestSupport::TempDir& dir) : out_(dir.file("impostor.out"))
    {
        const std::string key = dir.file("impostor.key");
        const std::string cert = dir.file("impostor.pem");
        const std::string make =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 "
            "-subj /CN=impostor -keyout " +
            key + " -out " + cert + " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0)
            throw std::runtime_error("openssl could not make a key");
        const std::string hash = dir.file("impostor.hash");
        const std::string pin = "openssl pkey -in " + key +
                                " -pubout -outform der 2>/dev/null | openssl dgst -sha256 "
                                "-binary | openssl base64 -A > " +
                                hash;
        if (std::system(pin.c_str()) != 0)
            throw std::runtime_error("openssl could not hash the key");
        ownHash = slurp(hash);
        port = TestSupport::freePort();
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

// The service named one key; the server at the address holds another. Nothing is sent to it.
TEST(PeerTls, ImpostorWithAnotherKeyIsRefusedBeforeAByteIsSent)
{
    TestSupport::TempDir dir("trovanti-peer-tls");
    Impostor impostor(dir);
    ActiveHttp channel;
    channel.setRetryTime(0);
    channel.setTlsCheck({"", PeerTls::pinFor(PeerTls::identity().publicKeyHash)});
    std::string stored;
    const auto write = [&](const char* data, unsigned long, unsigned long length) -> long {
        stored.append(data, length);
        return static_cast<long>(length);
    };
    const std::string url = "https://127.0.0.1:" + std::to_string(impostor.port) + "/ostrel/secret/0";
    EXPECT_FALSE(channel.recv(url, 0, 10, write));
    EXPECT_TRUE(channel.isTlsRefused());
    EXPECT_TRUE(stored.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(impostor.received().find("/ostrel/secret"), std::string::npos) << impostor.received();

    // The control: pinned to the impostor's own key, the same request does reach it.
    ActiveHttp pinned;
    pinned.setRetryTime(0);
    pinned.setTlsCheck({"", PeerTls::pinFor(impostor.ownHash)});
    std::thread fetch([&] { pinned.recv(url, 0, 10, write); });
    bool reached = false;
    for (int i = 0; i < 200 && !reached; ++i) {
        reached = impostor.received().find("GET /ostrel/secret/0") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    pinned.cancel();
    fetch.join();
    EXPECT_TRUE(reached) << impostor.received();
    EXPECT_FALSE(pinned.isTlsRefused());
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
