/*
 * Tests the client and the service over HTTPS with a throwaway PKI made by openssl. TestPki makes
 * two unrelated CAs, each with a server certificate for 127.0.0.1. CliTls starts the service with
 * the first CA's pair and passes --ca-file to the devices. transfer runs one send and receive and
 * returns the receiver's done event. The tests cover each mode, a peer without a key, untrusted
 * certificates, wrong schemes, SIGHUP reloads and bad pairs at start.
 */
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>

#include "CliTestUtil.h"

using namespace CliTest;

namespace {

// Exit status of a normal exit, otherwise -1.
int shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A test CA, a certificate it signed for 127.0.0.1, and the same from a second, unrelated CA.
struct TestPki {
    explicit TestPki(const std::string& dir) : dir(dir)
    {
        for (const char* ca : {"ca", "other"}) {
            const std::string c = dir + "/" + ca;
            const std::string make =
                "cd '" + dir + "' && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext && " +
                "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj '/CN=" + ca +
                " test CA' -keyout " + c + ".key -out " + c + ".pem && " +
                "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 -keyout " + c +
                "-server.key -out " + c + "-server.csr && " + "openssl x509 -req -in " + c + "-server.csr -CA " + c +
                ".pem -CAkey " + c + ".key -CAcreateserial -days 2 -extfile san.ext -out " + c + "-server.pem";
            if (shell("(" + make + ") >/dev/null 2>&1") != 0)
                throw std::runtime_error("openssl could not make the test certificates");
        }
    }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

// The real service serving HTTPS with a certificate of the test CA, and two devices that trust it.
class CliTls : public ::testing::Test {
protected:
    // Members are built in declaration order: temp first, then pki in its folder, then the service
    // with the first CA's server pair.
    CliTls()
        : pki(temp.file("")),
          service(TestSupport::ServiceProcess::Options{
              {"--tls-cert", pki.file("ca-server.pem"), "--tls-key", pki.file("ca-server.key")}, "", ""})
    {
        a.dataDir = temp.file("deviceA");
        b.dataDir = temp.file("deviceB");
        a.port = TestSupport::freePort();
        // b's port is drawn again until it differs from a's.
        do
            b.port = TestSupport::freePort();
        while (b.port == a.port);
        src = temp.file("src");
        ::mkdir(src.c_str(), 0700);
        writeRandomFile(src + "/big.bin", 3, 17);
        writeFile(src + "/small.txt", "a few bytes\n");
    }

    // With an empty caFile no --ca-file is passed.
    std::vector<std::string> args(const Device& d, const std::string& command, std::vector<std::string> rest,
                                  const std::string& caFile) const
    {
        std::vector<std::string> all = {command,      "--api-url",       service.apiUrl(),
                                        "--push-url", service.pushUrl(), "--data-dir",
                                        d.dataDir,    "--port",          std::to_string(d.port)};
        if (!caFile.empty()) {
            all.push_back("--ca-file");
            all.push_back(caFile);
        }
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    }

    std::unique_ptr<CliProcess> process(const std::string& name)
    {
        return std::make_unique<CliProcess>(temp.path(), name);
    }

    // Sends src in `mode` from a to b; returns the receiver's "done" event.
    Json::Value transfer(const std::string& mode, const std::string& recv)
    {
        // EXPECT is used instead of ASSERT because a gtest fatal assertion cannot return a value;
        // on a bad key the function returns a null Json value, which callers reject with
        // isObject().
        auto sender = process("send-" + mode);
        sender->start(args(a, "send", {"--mode", mode, src + "/big.bin", src + "/small.txt"}, pki.file("ca.pem")));
        const std::string key = sender->waitForKey(20000);
        EXPECT_EQ(key.size(), 6u) << sender->out() << sender->err();
        if (key.size() != 6)
            return Json::Value();
        // In upload mode the sender must end first, so the receiver gets everything from the
        // relay.
        if (mode == "upload")
            EXPECT_EQ(sender->wait(30000), 0) << sender->err();
        auto receiver = process("receive-" + mode);
        receiver->start(args(b, "receive", {key, "-o", recv, "--json"}, pki.file("ca.pem")));
        EXPECT_EQ(receiver->wait(60000), 0) << receiver->err() << receiver->out();
        EXPECT_EQ(sender->wait(30000), 0) << sender->err() << sender->out();
        // The sender's own output must also report an encrypted transfer.
        EXPECT_NE(sender->out().find("encrypted"), std::string::npos) << sender->out();
        return findEvent(receiver->events(), "done");
    }

    TestSupport::TempDir temp{"trovanti-cli-tls"};
    TestPki pki;
    TestSupport::ServiceProcess service;
    Device a;
    Device b;
    std::string src;
};

class CliTlsModes : public CliTls, public ::testing::WithParamInterface<const char*> {};

TEST_P(CliTlsModes, FilesArriveBitExactOverTls)
{
    const std::string mode = GetParam();
    const std::string recv = temp.file("recv");
    const Json::Value done = transfer(mode, recv);
    ASSERT_TRUE(done.isObject());
    EXPECT_TRUE(sameContent(src + "/big.bin", recv + "/big.bin"));
    EXPECT_TRUE(sameContent(src + "/small.txt", recv + "/small.txt"));
    // Relay bytes ride on the service's TLS; direct ones on the sender's pinned server.
    EXPECT_TRUE(done["encrypted"].asBool()) << done.toStyledString();
    if (mode == "upload")
        EXPECT_EQ(done["route"].asString(), "relay");
    if (mode == "direct")
        EXPECT_EQ(done["route"].asString(), "direct");
}

INSTANTIATE_TEST_SUITE_P(Modes, CliTlsModes, ::testing::Values("direct", "upload", "hybrid"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A sender that names no key (as an older client) is served over plain HTTP, and both ends say so.
TEST_F(CliTls, PeerWithoutKeyIsPlainAndSaidToBe)
{
    const std::string recv = temp.file("recv");
    ::setenv("TROVANTI_PEER_TLS", "0", 1);
    auto sender = process("send-old");
    sender->start(args(a, "send", {"--mode", "direct", src + "/small.txt"}, pki.file("ca.pem")));
    ::unsetenv("TROVANTI_PEER_TLS");
    const std::string key = sender->waitForKey(20000);
    ASSERT_EQ(key.size(), 6u) << sender->out() << sender->err();
    auto receiver = process("receive-old");
    receiver->start(args(b, "receive", {key, "-o", recv}, pki.file("ca.pem")));
    ASSERT_EQ(receiver->wait(60000), 0) << receiver->err() << receiver->out();
    ASSERT_EQ(sender->wait(30000), 0) << sender->err();
    EXPECT_TRUE(sameContent(src + "/small.txt", recv + "/small.txt"));
    EXPECT_NE(receiver->out().find("direct, not encrypted"), std::string::npos) << receiver->out();
    EXPECT_NE(sender->out().find("direct, not encrypted"), std::string::npos) << sender->out();
}

struct UntrustedCase {
    const char* name;
    const char* caFile;  // empty: none, the system's CAs only
};

class CliTlsUntrusted : public CliTls, public ::testing::WithParamInterface<UntrustedCase> {};

// Neither without the CA nor with another CA does a request reach the service: the handshake ends it.
TEST_P(CliTlsUntrusted, RefusedBeforeAnyRequest)
{
    const UntrustedCase c = GetParam();
    // The first character tells an empty name from a file name; an empty name means no --ca-file.
    const std::string ca = *c.caFile ? pki.file(c.caFile) : std::string();
    auto sender = process(std::string("send-") + c.name);
    sender->start(args(a, "send", {"--json", src + "/small.txt"}, ca));
    // Exit 1 with a tls_untrusted error whose reason names the address and the certificate.
    ASSERT_EQ(sender->wait(30000), 1) << sender->out() << sender->err();
    const Json::Value error = findEvent(sender->events(), "error");
    ASSERT_TRUE(error.isObject()) << sender->out();
    EXPECT_EQ(error["code"].asString(), "tls_untrusted");
    const std::string reason = error["reason"].asString();
    EXPECT_NE(reason.find("127.0.0.1:" + std::to_string(service.port())), std::string::npos) << reason;
    EXPECT_NE(reason.find("certificate"), std::string::npos) << reason;
    // The service log must show no /api/v1/ request, so the refusal happened at the handshake.
    EXPECT_EQ(service.log().find("/api/v1/"), std::string::npos) << service.log();
}

INSTANTIATE_TEST_SUITE_P(Cases, CliTlsUntrusted,
                         ::testing::Values(UntrustedCase{"NoCaFile", ""}, UntrustedCase{"OtherCa", "other.pem"}),
                         [](const ::testing::TestParamInfo<UntrustedCase>& info) { return info.param.name; });

// Plain HTTP to the TLS port, and TLS to a plain port: clear errors, and the service serves on.
TEST_F(CliTls, WrongSchemeGivesAClearErrorAndTheServiceServesOn)
{
    const std::string plainUrl = "http://127.0.0.1:" + std::to_string(service.port()) + "/api/v1/";
    auto plain = process("plain-to-tls");
    plain->start({"send", "--api-url", plainUrl, "--data-dir", a.dataDir, "--json", src + "/small.txt"});
    ASSERT_EQ(plain->wait(30000), 1) << plain->err();
    const Json::Value error = findEvent(plain->events(), "error");
    EXPECT_NE(error["reason"].asString().find("https://"), std::string::npos) << plain->out();
    EXPECT_TRUE(waitUntil([&] { return service.log().find("TLS handshake failed") != std::string::npos; }, 5000))
        << service.log();

    // A second service with default options and no TLS, used to check TLS against a plain port.
    TestSupport::ServiceProcess plainService;
    const std::string tlsUrl = "https://127.0.0.1:" + std::to_string(plainService.port()) + "/api/v1/";
    auto tls = process("tls-to-plain");
    tls->start({"send", "--api-url", tlsUrl, "--data-dir", b.dataDir, "--json", src + "/small.txt"});
    ASSERT_EQ(tls->wait(30000), 1) << tls->err();
    const Json::Value tlsError = findEvent(tls->events(), "error");
    EXPECT_NE(tlsError["reason"].asString().find("TLS handshake failed"), std::string::npos) << tls->out();

    // A full upload afterwards shows that the TLS service still serves after both bad clients.
    const Json::Value done = transfer("upload", temp.file("recv"));
    ASSERT_TRUE(done.isObject());
    EXPECT_TRUE(sameContent(src + "/big.bin", temp.file("recv") + "/big.bin"));
}

// The serial number of the certificate the service presents now.
std::string presentedSerial(int port)
{
    // Connects with openssl s_client and writes the presented certificate's "serial=..." line to a
    // file named by this process id. The file is read back and removed; the result is empty when
    // nothing could be read.
    const std::string out = "/tmp/trovanti-serial-" + std::to_string(::getpid());
    shell("openssl s_client -connect 127.0.0.1:" + std::to_string(port) +
          " </dev/null 2>/dev/null | openssl x509 -noout -serial > " + out + " 2>/dev/null");
    const std::string serial = readFile(out);
    std::remove(out.c_str());
    return serial;
}

TEST_F(CliTls, SighupReadsTheCertificateAgainAndABrokenOneKeepsTheOld)
{
    // The serial before any reload is the baseline for both checks below.
    const std::string first = presentedSerial(service.port());
    ASSERT_NE(first.find("serial="), std::string::npos);
    // A broken file: the service says so and keeps the pair it has.
    writeFile(pki.file("ca-server.pem"), "not a certificate\n");
    ::kill(service.pid(), SIGHUP);
    ASSERT_TRUE(waitUntil([&] { return service.log().find("certificate not reloaded") != std::string::npos; }, 10000))
        << service.log();
    // After the broken file the old certificate is still presented.
    EXPECT_EQ(presentedSerial(service.port()), first);
    // A renewed certificate from the same CA: new connections get it.
    ASSERT_EQ(shell("cd '" + pki.dir +
                    "' && openssl x509 -req -in ca-server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
                    "-extfile san.ext -out ca-server.pem >/dev/null 2>&1"),
              0);
    ::kill(service.pid(), SIGHUP);
    ASSERT_TRUE(waitUntil([&] { return service.log().find("certificate reloaded") != std::string::npos; }, 10000))
        << service.log();
    const std::string second = presentedSerial(service.port());
    EXPECT_NE(second, first);
    EXPECT_NE(second.find("serial="), std::string::npos);
    // A direct transfer after the reload shows the new certificate is accepted.
    EXPECT_TRUE(transfer("direct", temp.file("recv")).isObject());
}

struct BadPairCase {
    const char* name;
    const char* cert;
    const char* key;
    const char* says;
};

class ServiceTlsStart : public ::testing::TestWithParam<BadPairCase> {};

// A pair that cannot serve stops the start with the file and the cause, exit code 1.
TEST_P(ServiceTlsStart, BadPairIsRefusedClearly)
{
    // Each case builds its own PKI in a fresh temp folder, plus garbage.pem and expired.pem.
    const BadPairCase c = GetParam();
    TestSupport::TempDir temp("trovanti-tls-start");
    TestPki pki(temp.path());
    writeFile(pki.file("garbage.pem"), "hello\n");
    // Signed by its own key with a validity that ended a day before it began.
    ASSERT_EQ(shell("cd '" + pki.dir +
                    "' && cp ca-server.key expired.key && openssl x509 -req -in ca-server.csr -signkey expired.key "
                    "-days -1 -out expired.pem >/dev/null 2>&1"),
              0);
    const std::string out = temp.file("out.txt");
    // The service is started directly through the shell with the case's pair. It must exit 1,
    // print the expected cause and never reach "listening on".
    const int code = shell(std::string(TROVANTI_SERVICE_BIN) + " --port " + std::to_string(TestSupport::freePort()) +
                           " --partner-port 0 --data-dir '" + temp.file("data") + "' --tls-cert '" + pki.file(c.cert) +
                           "' --tls-key '" + pki.file(c.key) + "' > '" + out + "' 2>&1");
    EXPECT_EQ(code, 1) << readFile(out);
    const std::string said = readFile(out);
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(said.find("listening on"), std::string::npos) << said;
}

// Cases: a certificate file that is not PEM, a key file that is not a key, the other CA's server
// key, the expired pair, and nothing.pem, which is never created.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceTlsStart,
    ::testing::Values(BadPairCase{"CertNotPem", "garbage.pem", "ca-server.key", "holds no PEM certificate"},
                      BadPairCase{"KeyNotAKey", "ca-server.pem", "garbage.pem", "holds no unencrypted PEM private key"},
                      BadPairCase{"KeyOfAnotherCert", "ca-server.pem", "other-server.key", "does not belong"},
                      BadPairCase{"Expired", "expired.pem", "expired.key", "expired on"},
                      BadPairCase{"Missing", "nothing.pem", "ca-server.key", "cannot read"}),
    [](const ::testing::TestParamInfo<BadPairCase>& info) { return info.param.name; });

}  // namespace
