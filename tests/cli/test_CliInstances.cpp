// The terminal client against several service instances on one PostgreSQL database and one relay
// folder: each side of a transfer on another instance, and behind nginx an instance killed mid-upload.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "CliTestUtil.h"
#include "support/Command.h"
#include "support/PostgresCluster.h"

using namespace CliTest;
using Clock = std::chrono::steady_clock;

namespace {

bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// nginx on a free loopback port with a generated configuration, in front of the given instances
// (the first takes the traffic while it lives, the others stand by), stopped on destruction.
class Nginx {
public:
    Nginx(const std::string& dir, const std::vector<int>& ports) : dir_(dir)
    {
        ::mkdir(dir.c_str(), 0755);
        ::mkdir((dir + "/tmp").c_str(), 0755);
        port_ = TestSupport::freePort();
        std::string upstream;
        for (size_t i = 0; i < ports.size(); ++i)
            upstream += "    server 127.0.0.1:" + std::to_string(ports[i]) +
                        (i == 0 ? " max_fails=1 fail_timeout=60s;\n" : " backup;\n");
        std::ofstream(dir + "/nginx.conf")
            << "daemon off;\nmaster_process off;\nworker_processes 1;\nerror_log " << dir << "/error.log;\npid " << dir
            << "/nginx.pid;\nevents { worker_connections 256; }\nhttp {\n  access_log off;\n"
            << "  client_body_temp_path " << dir << "/tmp;\n  proxy_temp_path " << dir << "/tmp;\n"
            << "  fastcgi_temp_path " << dir << "/tmp;\n  uwsgi_temp_path " << dir << "/tmp;\n  scgi_temp_path " << dir
            << "/tmp;\n  upstream trovanti {\n"
            << upstream << "  }\n  server {\n    listen 127.0.0.1:" << port_ << ";\n"
            << "    client_max_body_size 0;\n    proxy_http_version 1.1;\n"
            << "    proxy_set_header Connection \"\";\n    proxy_set_header Host $http_host;\n"
            << "    proxy_next_upstream error timeout http_502 non_idempotent;\n"
            << "    proxy_connect_timeout 2s;\n    proxy_buffering off;\n    proxy_request_buffering off;\n"
            << "    proxy_read_timeout 120s;\n    location / { proxy_pass http://trovanti; }\n  }\n}\n";
        const std::string conf = dir + "/nginx.conf";
        const std::vector<std::string> args = {"/usr/sbin/nginx", "-p", dir, "-c", conf};
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        waitUntil([this] { return accepts(port_); }, 10000);
    }
    ~Nginx()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    bool running() const { return accepts(port_); }

private:
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// Two instances of the service on one database and one relay folder, and two devices.
class CliInstances : public ::testing::Test {
protected:
    CliInstances()
    {
        a.dataDir = temp.file("deviceA");
        b.dataDir = temp.file("deviceB");
        a.port = TestSupport::freePort();
        do
            b.port = TestSupport::freePort();
        while (b.port == a.port);
    }

    static TestSupport::ServiceProcess::Options options(const std::string& database, const std::string& relay)
    {
        TestSupport::ServiceProcess::Options o;
        o.database = database;
        o.extraArgs = {"--relay-dir", relay, "--partner-port", "0", "--trusted-proxy", "127.0.0.1"};
        return o;
    }

    // The device's flags with the given service base (an instance or nginx), then the command's.
    std::vector<std::string> args(const Device& d, const std::string& base, const std::string& command,
                                  std::vector<std::string> rest) const
    {
        std::vector<std::string> all = {command,      "--api-url",        base + "/api/v1/",
                                        "--push-url", base + "/push/v1/", "--data-dir",
                                        d.dataDir,    "--port",           std::to_string(d.port)};
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    }
    std::unique_ptr<CliProcess> process(const std::string& name)
    {
        return std::make_unique<CliProcess>(temp.path(), name);
    }

    TestSupport::TempDir temp{"trovanti-cli-instances"};
    std::string database = TestSupport::PostgresCluster::shared().freshDatabase();
    TestSupport::ServiceProcess first{options(database, temp.file("relay"))};
    TestSupport::ServiceProcess second{options(database, temp.file("relay"))};
    Device a;
    Device b;
};

class CliAcrossInstances : public CliInstances, public ::testing::WithParamInterface<const char*> {};

// A push-waiter count of the instance, from its metrics.
int pushWaiters(const TestSupport::ServiceProcess& s)
{
    const std::string text = TestSupport::commandOutput("curl -s " + s.baseUrl() + "/metrics");
    const size_t at = text.find("\ntrovanti_push_waiters ");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 23);
}

}  // namespace

TEST_P(CliAcrossInstances, SenderOnOneInstanceReceiverOnTheOtherBitExact)
{
    const std::string mode = GetParam();
    writeRandomFile(temp.file("big.bin"), 3, 11);
    writeFile(temp.file("small.txt"), "small");
    auto sender = process("send");
    sender->start(args(a, first.baseUrl(), "send", {"--mode", mode, temp.file("big.bin"), temp.file("small.txt")}));
    const std::string key = sender->waitForKey(20000);
    ASSERT_EQ(key.size(), 6u) << sender->out() << sender->err();
    if (mode == "upload") {
        ASSERT_EQ(sender->wait(60000), 0) << sender->err();
    }
    auto receiver = process("receive");
    receiver->start(args(b, second.baseUrl(), "receive", {key, "-o", temp.file("recv"), "--json"}));
    ASSERT_EQ(receiver->wait(90000), 0) << receiver->err() << receiver->out();
    ASSERT_EQ(sender->wait(30000), 0) << sender->err() << sender->out();
    EXPECT_TRUE(sameContent(temp.file("big.bin"), temp.file("recv/big.bin")));
    EXPECT_EQ(readFile(temp.file("recv/small.txt")), "small");
    const Json::Value done = findEvent(receiver->events(), "done");
    ASSERT_TRUE(done.isObject()) << receiver->out();
    if (mode == "direct") {
        EXPECT_EQ(done["route"].asString(), "direct");
    }
    if (mode == "upload") {
        EXPECT_EQ(done["route"].asString(), "relay");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CliAcrossInstances, ::testing::Values("direct", "upload", "hybrid"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(CliInstances, AKeyPushedThroughOneInstanceReachesListenOnTheOtherWithinTwoSeconds)
{
    auto whoami = process("whoami");
    whoami->start(args(b, second.baseUrl(), "whoami", {"--json"}));
    ASSERT_EQ(whoami->wait(20000), 0) << whoami->err();
    ASSERT_FALSE(whoami->events().empty());
    const std::string deviceB = whoami->events().front()["device_id"].asString();
    auto listener = process("listen");
    listener->start(args(b, second.baseUrl(), "listen", {"--json"}));
    ASSERT_TRUE(waitUntil([&] { return pushWaiters(second) >= 1; }, 20000)) << listener->err();

    writeFile(temp.file("note.txt"), "pushed");
    auto sender = process("send");
    sender->start(args(a, first.baseUrl(), "send", {"--mode", "upload", "--to", deviceB, temp.file("note.txt")}));
    const std::string pushed = sender->waitForLine(
        [&](const std::string& l) { return l.find("pushed the key to " + deviceB) != std::string::npos; }, 30000);
    const auto at = Clock::now();
    ASSERT_FALSE(pushed.empty()) << sender->out() << sender->err();
    const std::string key = sender->waitForKey(1000);
    ASSERT_EQ(key.size(), 6u);
    const std::string line = listener->waitForLine(
        [&](const std::string& l) { return l.find("\"" + key + "\"") != std::string::npos; }, 10000);
    ASSERT_FALSE(line.empty()) << listener->out() << listener->err();
    EXPECT_LT(Clock::now() - at, std::chrono::seconds(2));
    ASSERT_EQ(sender->wait(30000), 0) << sender->err();
    listener->signal(SIGINT);
    EXPECT_EQ(listener->wait(10000), 130);
}

TEST_F(CliInstances, AnInstanceKilledMidUploadBehindNginxCostsARetryNotTheTransfer)
{
    Nginx nginx(temp.file("nginx"), {first.port(), second.port()});
    ASSERT_TRUE(nginx.running());
    writeRandomFile(temp.file("big.bin"), 24, 21);
    auto sender = process("send");
    sender->start(args(a, nginx.url(), "send", {"--mode", "upload", "--limit-rate", "6M", temp.file("big.bin")}));
    const std::string key = sender->waitForKey(20000);
    ASSERT_EQ(key.size(), 6u) << sender->out() << sender->err();
    // Part of the file is stored (through the first instance) when that instance dies.
    auto stored = [&] {
        uint64_t total = 0;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(temp.file("relay"), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec))
                total += it->file_size(ec);
        return total;
    };
    ASSERT_TRUE(waitUntil([&] { return stored() >= (4u << 20); }, 30000)) << sender->err();
    ASSERT_LT(stored(), 24u << 20);
    ::kill(first.pid(), SIGKILL);
    first.stop();  // reaps it

    ASSERT_EQ(sender->wait(120000), 0) << sender->err() << sender->out();
    auto receiver = process("receive");
    receiver->start(args(b, nginx.url(), "receive", {key, "-o", temp.file("recv")}));
    ASSERT_EQ(receiver->wait(60000), 0) << receiver->err() << receiver->out();
    EXPECT_TRUE(sameContent(temp.file("big.bin"), temp.file("recv/big.bin")));
}
