#include "support/ServiceProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "ostrel/Defaults.h"
#include "support/ChildProcess.h"
#include "support/FreePort.h"
#include "support/PostgresCluster.h"
#include "support/TempDir.h"

namespace TestSupport {

ServiceProcess::ServiceProcess() : ServiceProcess(Options()) {}

ServiceProcess::ServiceProcess(Options options) : options_(std::move(options))
{
    temp_ = std::make_unique<TempDir>("trovanti-service");
    dataDir_ = options_.dataDir.empty() ? temp_->file("data") : options_.dataDir;
    logPath_ = temp_->file("service.log");
    apiKey_ = options_.apiKey.empty() ? Ostrel::Defaults::kApiKey : options_.apiKey;
    database_ = options_.database;
    if (database_.empty() && testsUsePostgres()) {
        // A test that starts a service again on the same data directory finds its state again.
        static std::map<std::string, std::string> byDataDir;
        std::string& known = byDataDir[dataDir_];
        if (known.empty())
            known = PostgresCluster::shared().freshDatabase();
        database_ = known;
    }
    // A port picked free can be taken by someone else before the service binds it: try again.
    for (int attempt = 0;; ++attempt) {
        port_ = freePort();
        partnerPort_ = freePort();
        if (partnerPort_ == port_)
            continue;
        try {
            launch();
            return;
        } catch (const std::exception&) {
            if (attempt >= 3)
                throw;
        }
    }
}

ServiceProcess::~ServiceProcess() { stop(); }

bool ServiceProcess::tls() const
{
    for (const std::string& arg : options_.extraArgs)
        if (arg == "--tls-cert")
            return true;
    return false;
}

std::string ServiceProcess::baseUrl() const
{
    return std::string(tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}
std::string ServiceProcess::apiUrl() const { return baseUrl() + "/api/v1/"; }
std::string ServiceProcess::pushUrl() const { return baseUrl() + "/push/v1/"; }
std::string ServiceProcess::partnerUrl() const
{
    return std::string(tls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(partnerPort_) + "/";
}

std::string ServiceProcess::log() const
{
    std::ifstream in(logPath_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t ServiceProcess::logCount(const std::string& text) const
{
    const std::string all = log();
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        ++n;
    return n;
}

void ServiceProcess::launch()
{
    std::vector<std::string> args = {
        TROVANTI_SERVICE_BIN,         "--bind",     "127.0.0.1", "--port", std::to_string(port_), "--partner-port",
        std::to_string(partnerPort_), "--data-dir", dataDir_};
    if (!options_.apiKey.empty()) {
        args.push_back("--api-key");
        args.push_back(options_.apiKey);
    }
    if (!database_.empty()) {
        args.push_back("--database");
        args.push_back(database_);
    }
    args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());
    const std::vector<char*> argv = argvOf(args);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(out[1], 1);
        const int err = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (err >= 0)
            ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    pid_ = pid;
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (text.find("listening on") == std::string::npos || text.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p{out[0], POLLIN, 0};
        char buffer[256];
        ssize_t n = 0;
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0 ||
            (n = ::read(out[0], buffer, sizeof buffer)) <= 0) {
            ::close(out[0]);
            stop();
            throw std::runtime_error("trovanti-service did not start: " + log());
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
}

int ServiceProcess::stop()
{
    if (pid_ <= 0)
        return -1;
    const int result = endChild(pid_, SIGTERM, std::chrono::seconds(10));
    pid_ = -1;
    return result;
}

void ServiceProcess::restart()
{
    stop();
    launch();
}

}  // namespace TestSupport
