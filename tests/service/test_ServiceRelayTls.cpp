#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "RawSocket.h"
#include "RelayFixtures.h"
#include "RequestForms.h"
#include "SessionBodies.h"
#include "TestHttp.h"
#include "support/ServiceProcess.h"
#include "support/TempDir.h"

using namespace TestHttp;
using TestSupport::ServiceProcess;
using Clock = std::chrono::steady_clock;

// The relay's bytes over HTTPS: the service ends TLS itself and serves relay requests on its own
// transport, everything else through the library; what the plain relay promises holds over TLS.

namespace {

bool shell(const std::string& command)
{
    const int status = std::system(("(" + command + ") >/dev/null 2>&1").c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Makes CA NAME (NAME.pem) and a certificate for 127.0.0.1 it signed (NAME-server.pem/.key) in dir.
bool makeCa(const std::string& dir, const std::string& name)
{
    const std::string c = dir + "/" + name;
    return shell("cd '" + dir + "' && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext && " +
                 "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj '/CN=" + name +
                 " relay test CA' -keyout " + c + ".key -out " + c + ".pem && " +
                 "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 -keyout " + c +
                 "-server.key -out " + c + "-server.csr && openssl x509 -req -in " + c + "-server.csr -CA " + c +
                 ".pem -CAkey " + c + ".key -CAcreateserial -days 2 -extfile san.ext -out " + c + "-server.pem");
}

template <typename Check>
bool waitUntil(Check check, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (!check()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A TLS connection that verifies the service against a CA file, for what curl will not do: split
// a request, wait for 100 Continue, stay silent after the handshake.
class TlsSocket {
public:
    TlsSocket(int port, const std::string& caFile)
    {
        // OpenSSL writes with write(): a service that closed must fail the write, not end the test.
        ::signal(SIGPIPE, SIG_IGN);
        ctx_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(ctx_, caFile.c_str(), nullptr);
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0)
            return;
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        SSL_set1_host(ssl_, "127.0.0.1");
        timeval limit{20, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        connected_ = SSL_connect(ssl_) == 1;
    }
    ~TlsSocket()
    {
        if (ssl_)
            SSL_free(ssl_);
        if (fd_ >= 0)
            ::close(fd_);
        SSL_CTX_free(ctx_);
    }
    TlsSocket(const TlsSocket&) = delete;
    TlsSocket& operator=(const TlsSocket&) = delete;

    bool connected() const { return connected_; }
    // Each call leaves in TLS records of its own.
    bool send(const std::string& bytes)
    {
        return connected_ &&
               SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    }
    // Reads until `until` appears, the service closes or `limit` passes.
    std::string read(std::chrono::seconds limit, const std::string& until = "")
    {
        std::string got;
        const auto end = Clock::now() + limit;
        while (connected_ && (until.empty() || got.find(until) == std::string::npos) && Clock::now() < end) {
            if (!SSL_has_pending(ssl_)) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0)
                    continue;
            }
            char buffer[16384];
            const int n = SSL_read(ssl_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // The service closed the connection (or reset it) within `limit`.
    bool waitClosed(std::chrono::seconds limit)
    {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[4096];
            if (SSL_read(ssl_, buffer, sizeof buffer) <= 0)
                return true;
        }
        return false;
    }

private:
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    bool connected_ = false;
};

class ServiceRelayTls : public ::testing::Test {
protected:
    ServiceRelayTls()
    {
        if (!makeCa(temp.path(), "ca") || !makeCa(temp.path(), "other"))
            throw std::runtime_error("openssl could not make the test certificates");
        setCaFile(temp.file("ca.pem"));
        service = std::make_unique<ServiceProcess>(
            ServiceProcess::Options{{"--tls-cert", temp.file("ca-server.pem"), "--tls-key", temp.file("ca-server.key"),
                                     "--header-timeout", "2", "--abandon-timeout", "2"}});
    }
    ~ServiceRelayTls() override { setCaFile(""); }

    // An upload key of one file of `size` bytes and the sender's URL for it.
    struct Key {
        std::string key, server, writeUrl;
        Device sender, receiver;
    };
    Key newKey(const Client& client, uint64_t size) const
    {
        Key k;
        k.sender = client.newDevice("sender");
        k.receiver = client.newDevice("receiver");
        const Json::Value created =
            client.api("key/create", keyRequest("upload", {{"big.bin", size}}), k.sender.token).json();
        k.key = created["key"].asString();
        k.server = created["server"].asString();
        const Json::Value reply = client.session(k.server, true, report(k.key, "transfer", size), k.sender).json();
        k.writeUrl = substitute(reply["file"][0]["url"].asString(), k.server);
        return k;
    }
    // Whether the relay's own transport (not the library) logged a request of this method and status.
    bool relayLogged(const std::string& method, int status) const
    {
        const std::string line = "relay 127.0.0.1 " + method + " /relay/v1/";
        return waitUntil(
            [&] {
                const std::string log = service->log();
                for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
                    const size_t end = log.find('\n', at);
                    if (log.substr(at, end - at).find(" " + std::to_string(status) + " in=") != std::string::npos)
                        return true;
                }
                return false;
            },
            std::chrono::seconds(5));
    }

    TestSupport::TempDir temp{"trovanti-relay-tls"};
    std::unique_ptr<ServiceProcess> service;
};

}  // namespace

// A sender cut off midway, a receiver streaming meanwhile, the upload resumed and the receiver's
// rest fetched by range: every byte over TLS as sent, carried by the relay's own transport.
TEST_F(ServiceRelayTls, StreamedCutResumedAndRangedBytesArriveExactly)
{
    Client client(*service);
    const std::string data = pattern(3 << 20, 2463534242u);
    Key k = newKey(client, data.size());
    ASSERT_EQ(k.writeUrl.compare(0, 8, "https://"), 0) << k.writeUrl;

    Valve valve(data);
    auto put = std::async(std::launch::async, [&] {
        return putStream(k.writeUrl, data.size(), [&valve](char* b, size_t n) { return valve.produce(b, n); });
    });
    const Json::Value joined = client.session(k.server, false, report(k.key, "transfer", 0), k.receiver, 60).json();
    ASSERT_EQ(joined["state"].asString(), "transfer") << joined.toStyledString();
    const std::string readUrl = substitute(joined["file"][0]["url"].asString(), k.server);
    ASSERT_EQ(readUrl.compare(0, 8, "https://"), 0) << readUrl;
    std::string streamed;
    std::mutex streamedMutex;
    auto stream = std::async(std::launch::async, [&] {
        return getStream(readUrl, [&](const char* b, size_t n) {
            std::lock_guard<std::mutex> lock(streamedMutex);
            streamed.append(b, n);
        });
    });
    valve.open(data.size() / 2 + 12345);
    EXPECT_TRUE(waitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(streamedMutex);
            return streamed.size() >= data.size() / 2 + 12345;
        },
        std::chrono::seconds(20)));
    valve.cut();
    put.get();
    ASSERT_EQ(stream.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(stream.get().status, 0);  // cut short, never claimed complete
    const std::string have = streamed;
    ASSERT_GE(have.size(), data.size() / 2);
    EXPECT_TRUE(have == data.substr(0, have.size()));

    // The sender comes back and resumes at what the relay holds.
    const Json::Value again = client.session(k.server, true, report(k.key, "transfer", data.size()), k.sender).json();
    const uint64_t stored = again["file"][0]["sent"].asUInt64();
    ASSERT_GE(stored, have.size());
    ASSERT_LT(stored, data.size());
    const Result resumed = request("PUT", k.writeUrl, data.substr(stored),
                                   {"Content-Range: bytes " + std::to_string(stored) + "-" +
                                    std::to_string(data.size()) + "/" + std::to_string(data.size())});
    EXPECT_EQ(resumed.status, 200) << resumed.body;

    struct Range {
        const char* header;
        long status;
        uint64_t from, length;
    };
    const uint64_t size = data.size();
    for (const Range& r :
         {Range{"", 200, 0, size}, Range{"Range: bytes=1000-", 206, 1000, size - 1000},
          Range{"Range: bytes=16383-16384", 206, 16383, 2}, Range{"Range: bytes=-5", 206, size - 5, 5}}) {
        SCOPED_TRACE(r.header);
        const Result got = request("GET", readUrl, "", r.header[0] ? Headers{r.header} : Headers{});
        EXPECT_EQ(got.status, r.status);
        EXPECT_TRUE(got.body == data.substr(r.from, r.length)) << got.body.size() << " bytes";
    }
    const Result rest = request("GET", readUrl, "", {"Range: bytes=" + std::to_string(have.size()) + "-"});
    EXPECT_TRUE(have + rest.body == data);

    EXPECT_TRUE(relayLogged("PUT", 200)) << service->log();
    EXPECT_TRUE(relayLogged("GET", 206)) << service->log();
    // The metrics see the relay's requests as they see the library's.
    const Result metrics = request("GET", service->baseUrl() + "/metrics", "");
    EXPECT_NE(metrics.body.find("endpoint=\"/relay/v1/\",status=\"206\""), std::string::npos) << metrics.body;
    // The library's complaints about TCP options on its socket pairs are no news to an operator.
    EXPECT_EQ(service->log().find("TCP_"), std::string::npos) << service->log();
}

// However the request comes, the stored bytes are the sent ones; a request line split across
// records, or a relay request after another one, goes through the library and is served as well.
TEST_F(ServiceRelayTls, RelayUploadsInEveryFormOverTls)
{
    Client client(*service);
    const std::string data = pattern(300 * 1024, 88172645u);
    const std::string length = "Content-Length: " + std::to_string(data.size()) + "\r\n";
    const std::vector<RequestForm> cases = {
        {"body right behind the headers", "", false, length, false, 200},
        {"waiting for 100 Continue", "", false, length + "Expect: 100-continue\r\n", true, 200},
        {"request line in two records", "", true, length, false, 200},
        {"after another request on the connection", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", false, length, false, 200},
        {"chunked body", "", false, "Transfer-Encoding: chunked\r\n", false, 501},
    };
    for (const RequestForm& c : cases) {
        SCOPED_TRACE(c.what);
        const Key k = newKey(client, data.size());
        const std::string base = service->baseUrl();
        ASSERT_EQ(k.writeUrl.compare(0, base.size(), base), 0) << k.writeUrl;
        const std::string head =
            "PUT " + k.writeUrl.substr(base.size()) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.headers + "\r\n";
        TlsSocket socket(service->port(), temp.file("ca.pem"));
        ASSERT_TRUE(socket.connected());
        std::string answer;
        ASSERT_NO_FATAL_FAILURE(sendInForm(socket, c, head, data, answer));
        if (c.status == 200) {
            const Result whole = request("GET", k.writeUrl, "");
            EXPECT_EQ(whole.status, 200);
            EXPECT_TRUE(whole.body == data);
        }
    }
    EXPECT_TRUE(relayLogged("PUT", 501)) << service->log();
}

// Plain HTTP spoken to the TLS port (a relay request among them) is refused at once, with the
// cause in the log; the service serves others meanwhile.
TEST_F(ServiceRelayTls, PlainHttpToTheTlsPortIsRefusedClearly)
{
    for (const std::string request :
         {"PUT /relay/v1/0123456789abcdef/0 HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\n",
          "GET /api/v1/ HTTP/1.1\r\nHost: x\r\n\r\n"}) {
        RawSocket plain(service->port());
        ASSERT_TRUE(plain.connected());
        ASSERT_TRUE(plain.send(request));
        std::string answer;
        EXPECT_TRUE(plain.waitClosed(std::chrono::milliseconds(10000), &answer));
        EXPECT_EQ(answer, "") << "nothing is said in plain on the TLS port";
    }
    EXPECT_TRUE(
        waitUntil([&] { return service->logCount("TLS handshake failed (plain HTTP") == 2; }, std::chrono::seconds(5)))
        << service->log();
    Client client(*service);
    const Device d = client.newDevice();
    EXPECT_FALSE(d.token.empty());
}

// Connections that never finish their handshake, or never send a request after it, are closed
// after the header timeout; relay transfers of others go on meanwhile.
TEST_F(ServiceRelayTls, UnfinishedHandshakesHoldNobodyUp)
{
    std::vector<std::unique_ptr<RawSocket>> stalled;
    for (int i = 0; i < 3; ++i)
        stalled.push_back(std::make_unique<RawSocket>(service->port()));
    // A handshake record announced but never completed.
    for (int i = 0; i < 3; ++i) {
        stalled.push_back(std::make_unique<RawSocket>(service->port()));
        ASSERT_TRUE(stalled.back()->send(std::string("\x16\x03\x01\x01\x00\x01\x00", 7)));
    }
    TlsSocket silent(service->port(), temp.file("ca.pem"));
    ASSERT_TRUE(silent.connected());
    const auto opened = Clock::now();

    Client client(*service);
    const std::string data = pattern(1 << 20, 521288629u);
    const Key k = newKey(client, data.size());
    EXPECT_EQ(putStream(k.writeUrl, data.size(),
                        [&, at = size_t(0)](char* b, size_t n) mutable {
                            n = std::min(n, data.size() - at);
                            data.copy(b, n, at);
                            at += n;
                            return n;
                        })
                  .status,
              200);
    const Result got = request("GET", k.writeUrl, "");
    EXPECT_TRUE(got.body == data);
    for (auto& s : stalled) {
        ASSERT_TRUE(s->connected());
        EXPECT_TRUE(s->waitClosed(std::chrono::milliseconds(15000)));
    }
    EXPECT_TRUE(silent.waitClosed(std::chrono::seconds(15)));
    // Not before the header timeout (2 s): a slow client is given its time.
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - opened).count(), 1.5);
}

// SIGHUP: relay connections get the new certificate; one that does not load leaves it in use.
TEST_F(ServiceRelayTls, ReloadedCertificateServesRelayConnections)
{
    Client client(*service);
    const std::string data = pattern(200 * 1024, 3141592653u);
    const Key k = newKey(client, data.size());
    ASSERT_EQ(request("PUT", k.writeUrl, data).status, 200);
    ASSERT_TRUE(shell("cp '" + temp.file("other-server.pem") + "' '" + temp.file("ca-server.pem") + "' && cp '" +
                      temp.file("other-server.key") + "' '" + temp.file("ca-server.key") + "'"));
    ::kill(service->pid(), SIGHUP);
    ASSERT_TRUE(waitUntil([&] { return service->log().find("certificate reloaded") != std::string::npos; },
                          std::chrono::seconds(10)))
        << service->log();
    // Trusting the first CA only, the renewed certificate is refused; trusting the second, served.
    EXPECT_EQ(request("GET", k.writeUrl, "").status, 0);
    setCaFile(temp.file("other.pem"));
    Result got = request("GET", k.writeUrl, "", {"Range: bytes=100-"});
    EXPECT_EQ(got.status, 206);
    EXPECT_TRUE(got.body == data.substr(100));

    std::ofstream(temp.file("ca-server.pem")) << "not a certificate\n";
    ::kill(service->pid(), SIGHUP);
    ASSERT_TRUE(waitUntil([&] { return service->log().find("certificate not reloaded") != std::string::npos; },
                          std::chrono::seconds(10)))
        << service->log();
    got = request("GET", k.writeUrl, "");
    EXPECT_EQ(got.status, 200);
    EXPECT_TRUE(got.body == data);
    EXPECT_TRUE(relayLogged("GET", 200)) << service->log();
}

// An answer the library gives before it has read the body (too large, refused at its announcement)
// reaches the client through the TLS front, whatever of the body was on its way.
TEST_F(ServiceRelayTls, AnAnswerBeforeTheBodyStillArrives)
{
    TlsSocket socket(service->port(), temp.file("ca.pem"));
    ASSERT_TRUE(socket.connected());
    ASSERT_TRUE(socket.send(
        "POST /api/v1/key/create HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(3 << 20) + "\r\n\r\n"));
    socket.send(std::string(48 * 1024, '{'));  // may fail once the service has closed
    EXPECT_NE(socket.read(std::chrono::seconds(10), "\r\n\r\n").find("HTTP/1.1 413"), std::string::npos);
}

// Connections still in their handshake count against their address's limit: one over it is closed
// at once, and another address is served meanwhile.
TEST_F(ServiceRelayTls, ConnectionLimitsHoldBeforeTheHandshake)
{
    ServiceProcess limited(ServiceProcess::Options{{"--tls-cert", temp.file("ca-server.pem"), "--tls-key",
                                                    temp.file("ca-server.key"), "--per-address-connections", "3"}});
    std::vector<std::unique_ptr<RawSocket>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawSocket>(limited.port()));
        ASSERT_TRUE(held.back()->connected());
    }
    RawSocket over(limited.port());
    ASSERT_TRUE(over.connected());
    EXPECT_TRUE(over.waitClosed(std::chrono::milliseconds(5000)));
    for (auto& h : held)
        EXPECT_FALSE(h->closed());
    SourceAddress other("127.0.0.2");
    Client client(limited);
    EXPECT_FALSE(client.newDevice().token.empty());
}
