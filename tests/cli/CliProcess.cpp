/*
 * Runs the command-line program under test as a child process, reading its standard input from a
 * file and writing its standard output and error to files named after the process in the work
 * directory; tests then poll and read those files. start forks and execs with the descriptors
 * redirected and the settings environment cleared. wait, running and the destructor reap the child
 * and store its exit status, where death by a signal becomes 128 plus the signal number. out,
 * outLines and events reread the output file on every call, and waitForLine and waitForKey poll it
 * for a matching complete line. An object runs one child at a time: start throws while pid_ is
 * positive.
 */
#include "CliProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <json/reader.h>

#include "support/ChildProcess.h"

namespace CliTest {

namespace {

// Reads the whole file as bytes; a file that cannot be opened inserts nothing, so the result is an
// empty string.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// The condition is checked before the deadline, so even a timeout of 0 evaluates it once; with 100
// ms and a false condition it runs about six times, 20 ms apart.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Only builds the paths; the files are created by start, and a second process with the same name
// in the same folder overwrites them.
CliProcess::CliProcess(const std::string& workDir, const std::string& name)
    : outPath_(workDir + "/" + name + ".out"),
      errPath_(workDir + "/" + name + ".err"),
      inPath_(workDir + "/" + name + ".in")
{
}

// Kills and reaps a child still running, so none outlives the test that started it.
CliProcess::~CliProcess()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void CliProcess::start(const std::vector<std::string>& args, const std::string& input)
{
    if (pid_ > 0)
        throw std::logic_error("process already running");
    {
        // The inner scope closes the stream before fork, so the child opens a file whose content
        // is fully written.
        std::ofstream in(inPath_, std::ios::binary | std::ios::trunc);
        in << input;
    }
    // The binary path becomes argv[0], which execv also uses as the program to run.
    std::vector<std::string> full = {TROVANTI_CLI_BIN};
    full.insert(full.end(), args.begin(), args.end());
    const std::vector<char*> argv = TestSupport::argvOf(full);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Empty input means /dev/null, so a child that reads standard input sees end of file at
        // once.
        const int in = ::open(input.empty() ? "/dev/null" : inPath_.c_str(), O_RDONLY);
        const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Exit status 127 from the child means a redirection file could not be opened; wait then
        // reports 127.
        if (in < 0 || out < 0 || err < 0)
            _exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // Settings must come from the command line of the test alone.
        for (const char* name : {"TROVANTI_API_URL", "TROVANTI_PUSH_URL", "TROVANTI_DATA_DIR", "TROVANTI_API_KEY",
                                 "TROVANTI_PEER_PORT", "TROVANTI_PROFILE_NAME"})
            ::unsetenv(name);
        // The signal mask survives exec, so a signal blocked in the test process would otherwise
        // stay blocked in the child and tests that send SIGINT or SIGTERM could not end it.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(argv[0], argv.data());
        // execv returns only when it fails, which also ends in 127.
        _exit(127);
    }
    pid_ = pid;
    // -1 until the child is reaped by wait or running.
    status_ = -1;
}

int CliProcess::wait(int timeoutMs)
{
    // With no child, this returns the status stored by the last reap.
    if (pid_ <= 0)
        return status_;
    int status = 0;
    const bool done = waitUntil(
        [&] {
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            // An error from waitpid also ends the wait, as does the child's exit.
            return r == pid_ || r < 0;
        },
        timeoutMs);
    // On timeout the child is killed and reaped, and the caller gets -1 rather than a status.
    if (!done) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        status_ = -1;
        return -1;
    }
    pid_ = -1;
    // A normal exit(1) gives 1; death by SIGINT (2) gives 130.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return status_;
}

void CliProcess::signal(int sig)
{
    if (pid_ > 0)
        ::kill(pid_, sig);
}

// A non-blocking check that also reaps and stores the status when the child is gone.
bool CliProcess::running()
{
    if (pid_ <= 0)
        return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    // Any result other than 0, an error included, is taken as the child being gone.
    if (r == 0)
        return true;
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return false;
}

// Each call rereads the file, so it shows whatever the child has written so far.
std::string CliProcess::out() const { return readAll(outPath_); }
std::string CliProcess::err() const { return readAll(errPath_); }

std::vector<std::string> CliProcess::outLines() const
{
    std::vector<std::string> lines;
    std::istringstream in(out());
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Lines that do not start with '{' or do not parse as a JSON object are skipped, so plain text
// mixed into the output is ignored.
std::vector<Json::Value> CliProcess::events() const
{
    std::vector<Json::Value> result;
    for (const auto& line : outLines()) {
        Json::Value v;
        Json::Reader reader;
        if (!line.empty() && line[0] == '{' && reader.parse(line, v) && v.isObject())
            result.push_back(v);
    }
    return result;
}

// Returns the first complete matching line, or an empty string when the time runs out or the child
// ends without writing one.
std::string CliProcess::waitForLine(const std::function<bool(const std::string&)>& match, int timeoutMs)
{
    std::string found;
    waitUntil(
        [&] {
            // Asked first: once the child is gone, the scan below sees all it ever wrote.
            const bool alive = running();
            // A complete line only: the writer may be in the middle of one.
            const std::string text = out();
            size_t from = 0;
            // Text after the last newline is never passed to match.
            for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1) {
                const std::string line = text.substr(from, nl - from);
                if (match(line)) {
                    found = line;
                    return true;
                }
            }
            // A dead child with no match ends the wait early instead of waiting out the timeout.
            return !alive;
        },
        timeoutMs);
    return found;
}

std::string CliProcess::waitForKey(int timeoutMs)
{
    // The prefix "key: " is 5 characters, so "key: 123456" yields "123456"; no match yields an
    // empty string.
    const std::string line = waitForLine([](const std::string& l) { return l.compare(0, 5, "key: ") == 0; }, timeoutMs);
    return line.empty() ? std::string() : line.substr(5);
}

}  // namespace CliTest
