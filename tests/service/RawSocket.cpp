#include "RawSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace TestHttp {

RawSocket::RawSocket(int port, const std::string& sourceAddress)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, sourceAddress.c_str(), &source.sin_addr);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
    // Binding before connect makes the connection come from the chosen source address instead of
    // one the kernel picks.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawSocket::~RawSocket()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool RawSocket::send(const std::string& bytes)
{
    size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE
        // in the test process. Partial writes advance `done` and the loop sends the rest.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return fd_ >= 0;
}

bool RawSocket::waitClosed(std::chrono::milliseconds limit, std::string* received)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (fd_ >= 0) {
        // The remaining time is recomputed on every pass, so poll timeouts and interruptions never
        // stretch the total wait past `limit`.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // A return of 0 means an orderly close, and a negative value is taken as a reset; both
        // count as closed in time.
        if (n <= 0)
            return true;
        if (received)
            received->append(buffer, static_cast<size_t>(n));
    }
    return true;
}

bool RawSocket::closed()
{
    if (fd_ < 0)
        return true;
    pollfd p{fd_, POLLIN, 0};
    // Nothing readable right now means the connection is open and quiet.
    if (::poll(&p, 1, 0) <= 0)
        return false;
    char byte = 0;
    // MSG_PEEK leaves any pending byte for a later read(). Only end of stream or an error counts
    // as closed; pending data means the connection is still open.
    return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

std::string RawSocket::read(std::chrono::milliseconds limit, const std::string& until)
{
    std::string out;
    const auto end = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    // With an empty `until`, this reads until the deadline or the close. Otherwise it stops once
    // `until` appears in the bytes read so far, and may return some bytes past it.
    while (fd_ >= 0 && (until.empty() || out.find(until) == std::string::npos)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

void raiseFileLimit()
{
    rlimit files{};
    // Only the soft limit is raised, up to the hard limit; a failing setrlimit is ignored.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

int threadCount(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 8, "Threads:") == 0)
            return std::atoi(line.c_str() + 8);
    return -1;
}

}  // namespace TestHttp
