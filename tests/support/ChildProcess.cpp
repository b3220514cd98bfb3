/*
 * Helpers for the tests' child processes: an argv for execv built in the parent before fork, and
 * ending a child by a signal with SIGKILL as the fallback.
 */
#include "support/ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>

#include <thread>

namespace TestSupport {

std::vector<char*> argvOf(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Polls waitpid every 20 ms instead of blocking, so the deadline can be kept. A child that dies
// from the signal itself also yields -1.
int endChild(pid_t pid, int signal, std::chrono::milliseconds limit)
{
    ::kill(pid, signal);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace TestSupport
