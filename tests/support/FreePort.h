#pragma once

namespace TestSupport {

// A currently unused TCP port, below the ephemeral range where one can be had (steadyPort). Another
// process may take it before the caller binds it, so servers started on it should still report bind
// failures.
int freePort();

// A loopback port held by a socket that is bound but never listens: connecting to it is refused,
// and no other test can take it while this object lives (a port from freePort() may be taken).
// Port 0 picks a free one.
class RefusedPort {
public:
    explicit RefusedPort(int port = 0);
    ~RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace TestSupport
