#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>

namespace TestSupport {

// A free TCP port below the kernel's ephemeral range, or 0 when none is found. Outgoing connections
// take their local ports from that range, and a live one blocks a listening bind of its port, so a
// server that binds the same port again and again (the engine's server restarts with each transfer)
// could find an ephemeral port held by any connection on the machine. Below the range only an
// explicit bind can take it. The check binds the wildcard address without SO_REUSEADDR, so a port
// in use on any address, even by a closing connection, counts as taken.
inline int steadyPort()
{
    int low = 32768;
    int high = 60999;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    range >> low >> high;
    const int from = 10000;
    if (low - from < 1000)
        return 0;
    static std::mt19937 pick(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = from + static_cast<int>(pick() % static_cast<unsigned>(low - from));
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return 0;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        ::close(fd);
        if (free)
            return port;
    }
    return 0;
}

}  // namespace TestSupport
