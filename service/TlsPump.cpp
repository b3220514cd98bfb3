#include "service/TlsPump.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace Service {

namespace {

using Clock = std::chrono::steady_clock;

// Per direction; a full TLS record is 16 KiB, so a few fit.
constexpr size_t kBuffer = 64 * 1024;

// Held only while bytes pass: thousands of quiet connections (long polls) hold none.
struct Buffer {
    std::unique_ptr<char[]> bytes;
    size_t begin = 0;
    size_t end = 0;

    char* data()
    {
        if (!bytes)
            bytes.reset(new char[kBuffer]);
        return bytes.get();
    }
    void release()
    {
        if (empty())
            bytes.reset();
    }

    bool empty() const { return begin == end; }
    size_t room() const { return kBuffer - end; }
    void consumed(size_t n)
    {
        begin += n;
        if (begin == end)
            begin = end = 0;
    }
};

}  // namespace

struct TlsPump::Link {
    SSL* ssl = nullptr;
    int net = -1;
    int local = -1;
    Buffer up;    // from the client, for the library
    Buffer down;  // from the library, for the client
    // What the last TLS read and write wait for (SSL_ERROR_WANT_READ / _WRITE), 0 for nothing.
    int readWaits = 0;
    int writeWaits = 0;
    bool localWaits = false;  // the library's end has no room
    bool netEnded = false;    // the client sent its last byte (or broke off)
    bool localEnded = false;  // the library closed its end
    bool upShut = false;      // the library was told the client's end
    bool broken = false;
    // The library closed its end entirely: what is left there is read without waiting, and the
    // end leaves the epoll set, whose hang-up would otherwise wake the loop again and again.
    bool localHungUp = false;
    bool localWatched = true;
    uint32_t netEvents = 0;
    uint32_t localEvents = 0;
    Clock::time_point progress = Clock::now();
    // Tags for epoll: which end woke.
    struct End {
        Link* link;
    } netEnd{this}, localEnd{this};
};

TlsPump::~TlsPump() { stop(); }

bool TlsPump::start(std::string& error)
{
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = nullptr;
    if (epoll_ < 0 || wake_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev) != 0) {
        error = std::string("cannot set up the TLS pump: ") + std::strerror(errno);
        return false;
    }
    thread_ = std::thread([this] { loop(); });
    return true;
}

void TlsPump::stop()
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        thread_.join();
    }
    for (Link* l : incoming_)
        close(l);
    incoming_.clear();
    for (int* fd : {&epoll_, &wake_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

void TlsPump::add(SSL* ssl, int net, int local)
{
    auto* link = new Link;
    link->ssl = ssl;
    link->net = net;
    link->local = local;
    // A write that could not finish is retried from wherever the buffer then is, and may end part way.
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stopping_ && thread_.joinable()) {
            incoming_.push_back(link);
            link = nullptr;
        }
    }
    if (link) {
        close(link);
        return;
    }
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

void TlsPump::close(Link* link)
{
    if (!link->broken && link->ssl)
        SSL_shutdown(link->ssl);  // close_notify, best effort: the socket does not block
    if (link->ssl)
        SSL_free(link->ssl);
    for (int fd : {link->net, link->local})
        if (fd >= 0)
            ::close(fd);  // also takes them out of the epoll set
    links_.erase(link);
    delete link;
}

void TlsPump::watch(Link& l)
{
    const bool upRoom = !l.netEnded && l.up.room() > 0;
    const bool downHeld = !l.down.empty();
    uint32_t net = 0;
    if ((upRoom && l.readWaits == SSL_ERROR_WANT_READ) || (downHeld && l.writeWaits == SSL_ERROR_WANT_READ))
        net |= EPOLLIN;
    if ((upRoom && l.readWaits == SSL_ERROR_WANT_WRITE) || (downHeld && l.writeWaits == SSL_ERROR_WANT_WRITE))
        net |= EPOLLOUT;
    uint32_t local = 0;
    if (!l.localEnded && l.down.empty())
        local |= EPOLLIN;
    if (l.localWaits)
        local |= EPOLLOUT;
    const auto set = [this](int fd, uint32_t want, uint32_t& have, Link::End* tag) {
        if (want == have)
            return;
        epoll_event ev{};
        ev.events = want;
        ev.data.ptr = tag;
        ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &ev);
        have = want;
    };
    set(l.net, net, l.netEvents, &l.netEnd);
    if (l.localHungUp && l.localWatched) {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, l.local, nullptr);
        l.localWatched = false;
    }
    if (l.localWatched)
        set(l.local, local, l.localEvents, &l.localEnd);
}

bool TlsPump::service(Link& l)
{
    for (bool moved = true; moved && !l.broken;) {
        moved = false;
        // From the client to the library.
        while (!l.netEnded && l.up.room() > 0) {
            ERR_clear_error();
            const int n = SSL_read(l.ssl, l.up.data() + l.up.end, static_cast<int>(l.up.room()));
            if (n > 0) {
                l.up.end += static_cast<size_t>(n);
                l.readWaits = 0;
                moved = true;
                continue;
            }
            const int e = SSL_get_error(l.ssl, n);
            if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
                l.readWaits = e;
            } else {
                l.netEnded = true;
                l.broken = e != SSL_ERROR_ZERO_RETURN;
            }
            break;
        }
        l.localWaits = false;
        while (!l.up.empty()) {
            const ssize_t n =
                ::send(l.local, l.up.data() + l.up.begin, l.up.end - l.up.begin, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                l.up.consumed(static_cast<size_t>(n));
                moved = true;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN) {
                l.localWaits = true;
            } else {
                // The library closed before taking all the client sent (it refused a body and
                // answered at once): the rest is dropped, and its answer still goes out.
                l.up.begin = l.up.end = 0;
                l.netEnded = true;
            }
            break;
        }
        if (l.netEnded && l.up.empty() && !l.upShut) {
            ::shutdown(l.local, SHUT_WR);
            l.upShut = true;
        }
        // From the library to the client: read again only once what was read has gone out, so
        // that an unfinished write is retried with the same bytes.
        if (!l.localEnded && l.down.empty()) {
            const ssize_t n = ::recv(l.local, l.down.data(), kBuffer, MSG_DONTWAIT);
            if (n > 0) {
                l.down.end = static_cast<size_t>(n);
                moved = true;
            } else if (n == 0) {
                l.localEnded = true;
            } else if (errno != EAGAIN && errno != EINTR) {
                l.broken = true;
            }
        }
        while (!l.down.empty() && !l.broken) {
            ERR_clear_error();
            const int n = SSL_write(l.ssl, l.down.data() + l.down.begin, static_cast<int>(l.down.end - l.down.begin));
            if (n > 0) {
                l.down.consumed(static_cast<size_t>(n));
                l.writeWaits = 0;
                moved = true;
                continue;
            }
            const int e = SSL_get_error(l.ssl, n);
            if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
                l.writeWaits = e;
            else
                l.broken = true;
            break;
        }
        if (moved)
            l.progress = Clock::now();
    }
    if (l.broken)
        return false;
    // The library has said all it will and the client has it.
    if (l.localEnded && l.down.empty())
        return false;
    l.up.release();
    l.down.release();
    watch(l);
    return true;
}

void TlsPump::loop()
{
    std::vector<epoll_event> events(256);
    auto lastSweep = Clock::now();
    for (;;) {
        const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 1000);
        std::vector<Link*> fresh;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                break;
            fresh.swap(incoming_);
        }
        for (Link* l : fresh) {
            links_.insert(l);
            epoll_event ev{};
            ev.data.ptr = &l->netEnd;
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, l->net, &ev);
            ev.data.ptr = &l->localEnd;
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, l->local, &ev);
            // The client's request may already wait in the TLS buffers, where no event tells of it.
            if (!service(*l))
                close(l);
        }
        // A link may show up twice in one round (both its ends woke); it is served once.
        std::set<Link*> woken;
        for (int i = 0; i < n; ++i) {
            if (!events[i].data.ptr) {
                uint64_t count = 0;
                (void)!::read(wake_, &count, sizeof count);
                continue;
            }
            Link* l = static_cast<Link::End*>(events[i].data.ptr)->link;
            if (events[i].events & (EPOLLHUP | EPOLLERR)) {
                // The client is gone both ways: nothing more can reach it.
                if (events[i].data.ptr == &l->netEnd)
                    l->broken = true;
                else
                    l->localHungUp = true;
            }
            woken.insert(l);
        }
        for (Link* l : woken)
            if (links_.count(l) && !service(*l))
                close(l);
        const auto now = Clock::now();
        if (now - lastSweep >= std::chrono::seconds(1)) {
            lastSweep = now;
            std::vector<Link*> idle;
            // Only a link with bytes held for a side that takes none: a quiet one (a suspended long
            // poll) is the library's to time out.
            for (Link* l : links_)
                if ((!l->up.empty() || !l->down.empty()) && now - l->progress > std::chrono::seconds(idleSeconds_))
                    idle.push_back(l);
            for (Link* l : idle) {
                l->broken = true;
                close(l);
            }
        }
    }
    while (!links_.empty())
        close(*links_.begin());
}

}  // namespace Service
