/*
 * Runs the command-line binary on a pseudo-terminal made by forkpty and collects everything the
 * terminal shows into output_ by reading the master side. pump is the single read step; readUntil
 * and wait loop over it until their text appears, the child ends or the time runs out. start must
 * be called first, since it sets master_ and pid_.
 */
#include "PtyProcess.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace CliTest {

// Stores the size only; it is applied when start creates the terminal.
PtyProcess::PtyProcess(int columns, int rows) : columns_(columns), rows_(rows) {}

PtyProcess::~PtyProcess()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // The master descriptor is closed after the child is reaped.
    if (master_ >= 0)
        ::close(master_);
}

void PtyProcess::start(const std::vector<std::string>& args)
{
    if (pid_ > 0)
        throw std::logic_error("process already running");
    // The size is set before the child runs, so its first look at the terminal is right.
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns_);
    ws.ws_row = static_cast<unsigned short>(rows_);
    // In the parent, forkpty fills master_ with the terminal's master descriptor.
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0)
        throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        // argv is built in the child after fork, and program lives until execv, so the pointers
        // stay valid.
        std::vector<char*> argv;
        std::string program = TROVANTI_CLI_BIN;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::setenv("TERM", "xterm", 1);
        ::execv(program.c_str(), argv.data());
        // Reached only when execv fails.
        _exit(127);
    }
}

bool PtyProcess::pump(int timeoutMs)
{
    pollfd p{master_, POLLIN, 0};
    // A poll timeout or error reads nothing but still returns true, so callers keep looping.
    if (::poll(&p, 1, timeoutMs) <= 0)
        return true;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
        output_.append(buffer, static_cast<size_t>(n));
        return true;
    }
    // End of file, or EIO once the child side has closed, returns false; other read errors return
    // true.
    return !(n == 0 || (n < 0 && errno == EIO));  // EIO: the child side has closed
}

// Each pump waits at most 100 ms, so the deadline is rechecked often; with 250 ms left it polls
// for 100 ms.
bool PtyProcess::readUntil(const std::string& text, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (output_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // When time runs out or the terminal closes, the result is whether the text has arrived by
        // then.
        if (left.count() <= 0 || !pump(static_cast<int>(std::min<long>(left.count(), 100))))
            return output_.find(text) != std::string::npos;
    }
    return true;
}

int PtyProcess::wait(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Loops while the terminal is still open, checking after each read whether the child has
    // exited.
    while (pump(50)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // After the reap, remaining output is drained while data is ready, up to 64 MiB.
            while (pump(0) && output_.size() < (64u << 20)) {
                pollfd p{master_, POLLIN, 0};
                if (::poll(&p, 1, 0) <= 0)
                    break;
            }
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // On timeout the child is left running and -1 is returned; the destructor kills it.
        if (std::chrono::steady_clock::now() >= end)
            return -1;
    }
    int status = 0;
    // Once the terminal has closed, waitpid blocks without a timeout until the child ends.
    if (::waitpid(pid_, &status, 0) != pid_)
        return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void PtyProcess::resize(int columns, int rows)
{
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &ws);
}

}  // namespace CliTest
