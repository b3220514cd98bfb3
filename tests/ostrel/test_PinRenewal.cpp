#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <boost/any.hpp>
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "ostrel/HttpServer.h"
#include "ostrel/StringUtil.h"
#include "ostrel/UploadTask.h"
#include "LogCapture.h"
#include "TransferTestUtil.h"
#include "support/ChildProcess.h"
#include "support/FreePort.h"
#include "support/ServiceProcess.h"
#include "support/TempDir.h"

using namespace Ostrel;
using namespace TaskTest;

namespace fs = boost::filesystem;

namespace {

// A terminal client receiving KEY into a folder, serving on a fixed port from a fixed data folder:
// started again, it is the same device resuming, with the new key pair of a new process.
class Receiver {
public:
    Receiver(const TestSupport::ServiceProcess& service, const std::string& dataDir, int port, const std::string& key,
             const std::string& into, const std::string& log)
    {
        args_ = {
            TROVANTI_CLI_BIN, "receive",         key,          "-o",    into,     "--api-url",         service.apiUrl(),
            "--push-url",     service.pushUrl(), "--data-dir", dataDir, "--port", std::to_string(port)};
        log_ = log;
    }
    ~Receiver() { kill(); }
    void start()
    {
        // Made before the fork: this program has threads, so the child may not allocate.
        std::vector<char*> argv = TestSupport::argvOf(args_);
        const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fd);
    }
    void kill()
    {
        if (pid_ > 0)
            TestSupport::endChild(pid_, SIGKILL, std::chrono::milliseconds(5000));
        pid_ = -1;
    }
    // The exit status, or -1 when it did not end in time.
    int wait(int milliseconds)
    {
        for (int waited = 0; pid_ > 0 && waited < milliseconds; waited += 20) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    std::vector<std::string> args_;
    std::string log_;
    pid_t pid_ = -1;
};

uint64_t bytesUnder(const std::string& dir)
{
    uint64_t total = 0;
    boost::system::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (fs::is_regular_file(it->path(), ec))
            total += fs::file_size(it->path(), ec);
    return total;
}

}  // namespace

// The receiver serves (this process's server cannot have its port), the sender pushes to it under
// the pin the service handed out. The receiver restarts mid-file: same address, new key pair. The
// sender's next attempt is refused by its pin before a byte goes out; it must then take the key
// the service now names instead of giving up the route, and the file arrives whole.
TEST(PinRenewal, ActiveSenderTakesTheRestartedReceiversNewKey)
{
    ::unsetenv("TROVANTI_PEER_TLS");
    ::LogCapture engineLog;
    TestSupport::ServiceProcess service;
    TestSupport::TempDir temp("trovanti-pin-renewal");
    // Holding the only port this process's server may use keeps it from serving.
    const int held = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(held, 1), 0);
    socklen_t length = sizeof addr;
    ::getsockname(held, reinterpret_cast<sockaddr*>(&addr), &length);
    HttpServer::setPortCandidates({ntohs(addr.sin_port)});

    const std::string bytes = randomBytes(6 * 1024 * 1024, 11);
    writeFile(temp.file("big.bin"), bytes);
    TransferOption option;
    option.api = service.apiUrl();
    option.push = service.pushUrl();
    AuthTokenValue token;
    EventRecorder recorder;
    UploadTask upload({fromUtf8(temp.file("big.bin"))}, TransferTask::MODE_DIRECT);
    // Slow enough to be caught half way.
    upload.setTransferSpeedLimit(1024 * 1024);
    useTestApiKey();
    upload.setAuthTokenValue(&token);
    upload.setOptionValues(&option);
    recorder.attach(upload);
    upload.start();
    ASSERT_TRUE(recorder.waitFor(TransferTask::PREPARING_UPDATED_KEY, 15000));
    const std::string key = toUtf8(boost::any_cast<std::wstring>(upload.getValue(TransferTask::VALUE_KEY)));

    const std::string into = temp.file("recv");
    fs::create_directories(into);
    Receiver receiver(service, temp.file("device"), TestSupport::freePort(), key, into, temp.file("receiver.log"));
    receiver.start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (bytesUnder(into) < 1024 * 1024 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(bytesUnder(into), 1024u * 1024u) << readFile(temp.file("receiver.log"));
    receiver.kill();
    receiver.start();

    EXPECT_EQ(receiver.wait(60000), 0) << readFile(temp.file("receiver.log"));
    upload.wait();
    ::close(held);
    EXPECT_EQ(recorder.outcome(), kSuccess) << readFile(temp.file("receiver.log"));
    EXPECT_TRUE(readFile(into + "/big.bin") == bytes) << "the received file differs";
    // The path under test was taken: a handshake refused the old pin, and no report gave up the
    // route to the receiver.
    size_t refused = 0;
    std::string listed;
    for (const std::string& line : engineLog.lines()) {
        if (line.compare(0, 24, "file transfer failed (60") == 0 ||
            line.compare(0, 24, "file transfer failed (90") == 0)
            ++refused;
        if (line.find("\"black_list\"") != std::string::npos)
            listed += line;
    }
    EXPECT_GE(refused, 1u) << "the sender was never refused by its pin";
    EXPECT_EQ(listed, "");
}
