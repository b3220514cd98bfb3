#pragma once

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;

namespace Service {

// Carries TLS connections that the web server terminated itself to the HTTP library in plain:
// each is paired with one end of a local socket pair whose other end the library serves. One
// thread moves the bytes of all of them without blocking on any: what a side cannot take yet
// stays buffered (a little per direction) and the other side is not read meanwhile.
class TlsPump {
public:
    // A connection holding bytes that neither side takes for this long is closed (a client that
    // stopped reading; the library times out the quiet ones itself).
    explicit TlsPump(int idleSeconds) : idleSeconds_(idleSeconds) {}
    ~TlsPump();
    TlsPump(const TlsPump&) = delete;
    TlsPump& operator=(const TlsPump&) = delete;

    bool start(std::string& error);
    // Closes every connection.
    void stop();
    // Takes over a TLS connection whose handshake is done and the local end paired with it.
    void add(SSL* ssl, int net, int local);

private:
    struct Link;
    void loop();
    // Moves what can be moved now; false once the link is over.
    bool service(Link& link);
    void watch(Link& link);
    void close(Link* link);

    int idleSeconds_;
    int epoll_ = -1;
    int wake_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Link*> incoming_;
    bool stopping_ = false;
    std::set<Link*> links_;  // the pump thread's own
};

}  // namespace Service
