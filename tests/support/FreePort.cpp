/*
 * Picks loopback TCP ports for test servers, first from steadyPort and otherwise from the kernel.
 * It can also hold a port with a bound socket that never listens.
 */
#include "support/FreePort.h"

#include "support/SteadyPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace TestSupport {

int freePort()
{
    const int port = steadyPort();
    // A zero from steadyPort falls back to a temporary RefusedPort on port 0. The kernel picks the
    // port, which is released again when that object is destroyed at the end of this statement.
    return port ? port : RefusedPort().port();
}

RefusedPort::RefusedPort(int port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0)
        throw std::runtime_error("socket() failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // getsockname reads back the port the kernel chose when 0 was asked for; a nonzero port reads
    // back unchanged.
    socklen_t len = sizeof(addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd_);
        throw std::runtime_error("could not hold a port");
    }
    port_ = ntohs(addr.sin_port);
}

RefusedPort::~RefusedPort() { ::close(fd_); }

}  // namespace TestSupport
