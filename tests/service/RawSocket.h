#pragma once

#include <chrono>
#include <string>

namespace TestHttp {

// A plain TCP connection to the service on loopback, optionally from another loopback source
// address (127.0.0.2 ...), for the things an HTTP library will not do: stay silent, send headers
// a byte at a time, hold a body half sent.
class RawSocket {
public:
    RawSocket(int port, const std::string& sourceAddress = "127.0.0.1");
    ~RawSocket();
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(const std::string& bytes);
    // Reads until the peer closes or `limit` passes; true when it closed (or reset) in time.
    bool waitClosed(std::chrono::milliseconds limit, std::string* received = nullptr);
    // Without waiting: the peer has closed (or reset) the connection.
    bool closed();
    // Reads whatever arrives within `limit`, stopping early once `until` appears.
    std::string read(std::chrono::milliseconds limit, const std::string& until = "");

private:
    int fd_ = -1;
};

// Raises this process's descriptor limit to its hard limit (tests with many sockets).
void raiseFileLimit();
// Threads of a process, from /proc.
int threadCount(int pid);

}  // namespace TestHttp
