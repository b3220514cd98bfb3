#include "support/PostgresCluster.h"
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace TestSupport {

namespace {

// The newest installed server's programs (Debian keeps them out of PATH).
std::string binDir()
{
    // Matches go through the whole glob; found is freed whether or not anything matched. With no
    // match best stays empty, which installed() reports as not installed.
    glob_t found{};
    std::string best;
    if (::glob("/usr/lib/postgresql/*/bin/postgres", 0, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            const std::string path = found.gl_pathv[i];
            const std::string dir = path.substr(0, path.size() - std::strlen("/postgres"));
            // Version folders compare by number: 9.6 < 15.
            auto version = [](const std::string& d) {
                return std::atof(d.substr(std::strlen("/usr/lib/postgresql/")).c_str());
            };
            if (best.empty() || version(dir) > version(best))
                best = dir;
        }
    ::globfree(&found);
    return best;
}

// A missing file gives an empty string; it only feeds logs into error messages.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

bool testsUsePostgres()
{
    // PostgreSQL is used only when the variable is exactly "postgresql".
    const char* v = std::getenv("TROVANTI_TEST_DATABASE");
    return v && std::string(v) == "postgresql";
}

bool PostgresCluster::installed() { return !binDir().empty(); }

PostgresCluster& PostgresCluster::shared()
{
    // Built on the first call, then kept and destroyed at program exit, which stops the server and
    // removes its folder. A throwing constructor leaves it to be tried again on the next call.
    static PostgresCluster cluster;
    return cluster;
}

PostgresCluster::PostgresCluster()
{
    const std::string bin = binDir();
    if (bin.empty())
        throw std::runtime_error("PostgreSQL is not installed (scripts/install-deps.sh installs it)");
    // mkdtemp replaces the six X characters in place, so pattern then holds the folder's name.
    char pattern[] = "/tmp/trovanti-pg-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("cannot make a temporary folder");
    dir_ = pattern;
    if (::geteuid() == 0) {
        // PostgreSQL will not run as root: hand the folder to its own user.
        const passwd* pw = ::getpwnam("postgres");
        if (!pw)
            pw = ::getpwnam("nobody");
        if (!pw)
            throw std::runtime_error("no user to run PostgreSQL as");
        uid_ = pw->pw_uid;
        gid_ = pw->pw_gid;
        dropPrivileges_ = true;
        if (::chown(dir_.c_str(), uid_, gid_) != 0)
            throw std::runtime_error("cannot hand " + dir_ + " to the postgres user");
    }
    // Trust authentication and the superuser named here are what url() relies on, which carries no
    // password.
    runAs({bin + "/initdb", "-D", dir_ + "/data", "-U", "trovanti", "--auth=trust", "--no-sync", "-E", "UTF8",
           "--no-locale"});
    start();
}

PostgresCluster::~PostgresCluster()
{
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// In the child: output to `log` (opened with `mode`, O_TRUNC or O_APPEND), then the server's user.
void PostgresCluster::enterChild(const std::string& log, int mode) const
{
    // Opened before the change of user, so the child keeps writing through this descriptor even if
    // the new user could not open the file. If the open fails, output goes where the parent's did.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | mode, 0644);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
    }
    // Order matters: supplementary groups and gid must be changed while still root, before setuid
    // gives up the right. Exit 126 shows the parent a failure.
    if (dropPrivileges_ && (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0))
        ::_exit(126);
}

void PostgresCluster::runAs(const std::vector<std::string>& args) const
{
    const std::string log = dir_ + "/initdb.log";
    // Built before fork, as argvOf requires.
    const std::vector<char*> argv = argvOf(args);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        enterChild(log, O_TRUNC);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit of 127 means execv itself failed; the log is attached either way.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " failed: " + readFile(log));
}

void PostgresCluster::start()
{
    // Already running: nothing to do.
    if (pid_ > 0)
        return;
    const std::string bin = binDir() + "/postgres";
    const std::string log = dir_ + "/server.log";
    // Durability costs time a test does not need; the socket lives in the private folder.
    const std::vector<std::string> args = {bin,
                                           "-D",
                                           dir_ + "/data",
                                           "-k",
                                           dir_,
                                           "-c",
                                           "listen_addresses=",
                                           "-c",
                                           "fsync=off",
                                           "-c",
                                           "synchronous_commit=off",
                                           "-c",
                                           "full_page_writes=off",
                                           "-c",
                                           "shared_buffers=16MB",
                                           "-c",
                                           "max_connections=300"};
    const std::vector<char*> argv = argvOf(args);
    // Taken before fork, for the check made after PR_SET_PDEATHSIG.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        enterChild(log, O_APPEND);
        // After the change of user, which clears it: the server goes when the test program does.
        ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
        // If the test program died before prctl took effect, no signal would ever come; this check
        // catches that case.
        if (::getppid() != parent)
            ::_exit(1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    pid_ = pid;
    // Pings the maintenance database every 50 ms for up to 30 s. A server that exited is reaped
    // and its log reported.
    const std::string probe = url("postgres");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (PQping(probe.c_str()) != PQPING_OK) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("PostgreSQL did not start: " + readFile(log));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // The server is stopped and reaped before the error is thrown, so no process is left
            // behind.
            stop();
            throw std::runtime_error("PostgreSQL did not answer: " + readFile(log));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void PostgresCluster::stop()
{
    if (pid_ <= 0)
        return;
    // Fast shutdown: clients are disconnected at once.
    endChild(pid_, SIGINT, std::chrono::seconds(20));
    pid_ = -1;
}

std::string PostgresCluster::url(const std::string& database) const
{
    // No host before the path and host= set to a folder make libpq connect over the Unix socket in
    // dir_.
    return "postgresql:///" + database + "?host=" + dir_ + "&user=trovanti";
}

std::string PostgresCluster::freshDatabase()
{
    // Databases are named t1, t2, ... in order and never reused while the cluster lives.
    const std::string name = "t" + std::to_string(++next_);
    // PQconnectdb returns a handle even on failure, so PQfinish runs in both cases.
    PGconn* c = PQconnectdb(url("postgres").c_str());
    std::string error;
    if (PQstatus(c) != CONNECTION_OK) {
        error = PQerrorMessage(c);
    } else {
        PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            error = PQresultErrorMessage(r);
        PQclear(r);
    }
    PQfinish(c);
    if (!error.empty())
        throw std::runtime_error("cannot make a database: " + error);
    return url(name);
}

}  // namespace TestSupport
