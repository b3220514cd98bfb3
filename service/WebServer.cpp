/*
 * Serves HTTP through libmicrohttpd in one of three ways, chosen in start(). The library may
 * listen itself, or the server may accept connections on its own socket and sort each one by its
 * first bytes, either to the router's `claim` or into the library. With TLS and claims, OpenSSL
 * finishes the handshake here and a TlsPump carries the plain bytes to the library through a
 * socket pair. The library calls onRequest several times for each request: once for the headers,
 * once per body chunk, and then with no data until an answer is queued. Handlers run on the
 * WorkerPool while the connection is suspended, and onCompleted releases the body budget and logs
 * the request. A watchdog thread shuts connections that take too long to send headers, and stop()
 * unwinds all of this in a fixed order.
 */
#include "service/WebServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include <microhttpd.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "common/HttpRange.h"
#include "service/RequestLog.h"
#include "service/SuspendedAnswer.h"
#include "service/Tls.h"
#include "service/TlsPump.h"
#include "service/WorkerPool.h"

namespace Service {

using Clock = std::chrono::steady_clock;

// State for one request, kept in the library's per-request pointer from the first onRequest call
// until onCompleted deletes it. `request` and `reply` are shared with the worker that runs the
// handler.
struct WebServer::Context {
    std::shared_ptr<Request> request = std::make_shared<Request>();
    std::unique_ptr<UploadSink> sink;
    std::shared_ptr<PendingReply> reply;
    // Body cap chosen on the first call (maxBody or maxLargeBody); it stays 0 while the body goes
    // to a sink.
    size_t limit = 0;
    uint64_t charged = 0;  // bytes of the body budget this request holds
    bool tooLarge = false;
    bool overBudget = false;
    bool queued = false;
    bool sinkFailed = false;
    int status = 0;
    // Counts every body byte that arrived, including bytes dropped after an answer or an overflow.
    // It feeds the log's "in=".
    uint64_t received = 0;
    // Taken from the queued Response and called from onCompleted with whether the answer ended
    // cleanly.
    std::function<void(bool)> onComplete;
    Clock::time_point begin = Clock::now();
};

// A connection held by acceptLoop until its first bytes decide where it goes. `since` is compared
// with headerTimeout, and `events` becomes POLLOUT when OpenSSL needs to write.
struct WebServer::Waiting {
    int fd = -1;
    sockaddr_storage address{};
    socklen_t length = 0;
    Clock::time_point since;
    std::string peer;
    SSL* ssl = nullptr;  // with TLS, once the client's first bytes showed a handshake
    short events = POLLIN;
};

// One per library connection, created and deleted in onConnection under connectionsMutex_. The
// watchdog reads it under that same lock.
struct WebServer::Connection {
    int fd = -1;
    bool awaitingHeaders = true;  // between requests, or before the first one is complete
    bool shut = false;
    Clock::time_point since = Clock::now();
};

namespace {

// A null key or value becomes an empty string, and a repeated query name keeps its last value.
MHD_Result collect(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    auto* map = static_cast<std::map<std::string, std::string>*>(cls);
    std::string name = key ? key : "";
    (*map)[name] = value ? value : "";
    return MHD_YES;
}

// Names are lowercased so that lookups such as request.header("content-length") match whatever
// case the client used. A repeated header keeps its last value.
MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    auto* map = static_cast<std::map<std::string, std::string>*>(cls);
    std::string name = key ? key : "";
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
    (*map)[name] = value ? value : "";
    return MHD_YES;
}

MHD_Result requestTrampoline(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                             const char* data, size_t* size, void** ctx)
{
    // MHD_NO tells the library to close the connection, so a 0 from onRequest ends it.
    return static_cast<WebServer*>(cls)->onRequest(connection, url, method, data, size, ctx) ? MHD_YES : MHD_NO;
}

void completedTrampoline(void* cls, MHD_Connection* connection, void** ctx, MHD_RequestTerminationCode code)
{
    // Every termination code other than a clean completion reaches onCompleted as 0, and the log
    // marks it "(aborted)".
    static_cast<WebServer*>(cls)->onCompleted(connection, ctx, code == MHD_REQUEST_TERMINATED_COMPLETED_OK ? 1 : 0);
}

// libmicrohttpd's own complaints go to the request log. A failed TLS handshake is named as such,
// with its usual causes, instead of the library's bare words.
void logTrampoline(void* cls, const char* format, va_list args)
{
    // Longer messages are cut to 511 characters by vsnprintf.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::string line = text;
    // Trailing line ends and periods are trimmed, so "Error: something.\n" reaches
    // onLibraryMessage as "something".
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == '.'))
        line.pop_back();
    if (line.compare(0, 7, "Error: ") == 0)
        line.erase(0, 7);
    static_cast<WebServer*>(cls)->onLibraryMessage(line);
}

void connectionTrampoline(void* cls, MHD_Connection* connection, void** socketContext,
                          MHD_ConnectionNotificationCode code)
{
    static_cast<WebServer*>(cls)->onConnection(connection, socketContext, code == MHD_CONNECTION_NOTIFY_STARTED);
}

// `cls` is the heap shared_ptr holder made in queue(); StreamedAnswer::release frees it.
ssize_t readStream(void* cls, uint64_t position, char* buffer, size_t length)
{
    return StreamedAnswer::read(cls, position, buffer, length);
}

// produce() returns bytes written, 0 at the end, or a negative value on failure. These map to the
// library's end-of-stream and error codes.
ssize_t produceTrampoline(void* cls, uint64_t, char* buffer, size_t max)
{
    const auto& producer = *static_cast<std::shared_ptr<Response::Producer>*>(cls);
    const long n = producer->produce(buffer, max);
    if (n > 0)
        return n;
    return n == 0 ? MHD_CONTENT_READER_END_OF_STREAM : MHD_CONTENT_READER_END_WITH_ERROR;
}

// Frees the holder made in queue(), dropping its reference to the producer.
void releaseProducer(void* cls) { delete static_cast<std::shared_ptr<Response::Producer>*>(cls); }

// A file answered over TLS: the library cannot sendfile then, and its own file reader hands the TLS
// layer 4 KiB at a time, so every record would carry 4 KiB (four times the records, the
// receiver's reads and wake-ups). Read here in large blocks instead; each fills whole records.
constexpr size_t kTlsFileBlock = 256 * 1024;

// Owns `fd`, which releaseFileSlice closes. `offset` is where the answer's first byte sits in the
// file.
struct FileSlice {
    int fd;
    uint64_t offset;
};

// `position` counts from the answer's start. With offset 1000 and position 262144, pread reads at
// 263144. pread leaves the descriptor's file position alone, so the library's calls need no shared
// cursor.
ssize_t readFileSlice(void* cls, uint64_t position, char* buffer, size_t max)
{
    const auto* slice = static_cast<const FileSlice*>(cls);
    for (;;) {
        const ssize_t n = ::pread(slice->fd, buffer, max, static_cast<off_t>(slice->offset + position));
        if (n > 0)
            return n;
        if (n < 0 && errno == EINTR)
            continue;
        // The file is shorter than announced (or unreadable): the answer cannot be completed.
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
}

// Called by the library when it lets go of the response. This is the only place the slice's
// descriptor is closed once the response exists.
void releaseFileSlice(void* cls)
{
    auto* slice = static_cast<FileSlice*>(cls);
    ::close(slice->fd);
    delete slice;
}

// Any family other than IPv4 or IPv6 gives an empty string.
std::string addressText(const sockaddr* sa)
{
    char text[INET6_ADDRSTRLEN] = {0};
    if (sa->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
    else if (sa->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, text, sizeof text);
    return text;
}

// Empty when the library reports no client address.
std::string peerOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return info && info->client_addr ? addressText(info->client_addr) : "";
}

// Returns the Connection that onConnection stored as the socket context, or null.
WebServer::Connection* connectionOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<WebServer::Connection*>(info->socket_context) : nullptr;
}

}  // namespace

WebServer::WebServer(std::string name, Routes routes, Limits limits)
    : name_(std::move(name)), routes_(std::move(routes)), limits_(limits), gate_(std::make_shared<ReplyGate>())
{
}

// stop() returns at once for a server that never started, so destroying one is harmless.
WebServer::~WebServer() { stop(); }

// Only IPv4 bind addresses are accepted. Each failure path undoes the parts already built, in
// reverse order.
bool WebServer::start(const std::string& bindAddress, int port, std::string& error)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, bindAddress.c_str(), &addr.sin_addr) != 1) {
        error = "not an IPv4 address: " + bindAddress;
        return false;
    }
    // Sorting (own listener) is on whenever a claimant is set. Example: tls with no claim gives
    // libraryTls_; tls with a claim gives front_; without tls both stay false.
    const bool sorting = static_cast<bool>(routes_.claim);
    front_ = sorting && limits_.tls;
    libraryTls_ = limits_.tls && !front_;
    if (front_) {
        // The pump must run before any connection can be added to it from advanceTls.
        pump_ = std::make_unique<TlsPump>(limits_.idleTimeout);
        if (!pump_->start(error)) {
            pump_.reset();
            return false;
        }
    }
    if (sorting) {
        // Listening here instead of in the library, so that claimed connections never reach it.
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int on = 1;
        if (listenFd_ < 0 || ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
            ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 1024) != 0 ||
            ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
            error = "cannot listen on " + bindAddress + ":" + std::to_string(port) + ": " + std::strerror(errno);
            // closeListener closes whichever of the descriptors opened, so a partial failure
            // leaves nothing open.
            closeListener();
            pump_.reset();
            return false;
        }
    }
    // Workers exist before the daemon, since onRequest may dispatch as soon as the daemon runs.
    workers_ = std::make_unique<WorkerPool>(limits_.workers);
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&completedTrampoline), this},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&connectionTrampoline), this},
        {MHD_OPTION_THREAD_POOL_SIZE, limits_.ioThreads, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, limits_.idleTimeout, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, limits_.maxConnections, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits_.perAddress, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(limits_.connectionMemory), nullptr},
    };
    // Only then does the library bind; with sorting it has no listening socket and receives each
    // connection through MHD_add_connection.
    if (!sorting) {
        options.push_back({MHD_OPTION_SOCK_ADDR, 0, &addr});
        options.push_back({MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024, nullptr});
    }
    if (libraryTls_)
        options.push_back({MHD_OPTION_HTTPS_CERT_CALLBACK, 0, Tls::certificateCallback()});
    // The logger is installed whenever TLS is on in either form, since onLibraryMessage rewrites
    // or filters TLS-related lines.
    if (libraryTls_ || front_) {
        // The logger must come first, or what the library says about earlier options goes elsewhere.
        options.insert(options.begin(), {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&logTrampoline), this});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    // Suspend and resume are required by dispatch(), which suspends each connection handed to a
    // worker.
    unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    if (libraryTls_)
        flags |= MHD_USE_TLS;
    if (sorting)
        flags |= MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ITC;
    daemon_ = MHD_start_daemon(flags, static_cast<uint16_t>(port), nullptr, nullptr, &requestTrampoline, this,
                               MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
    if (!daemon_) {
        error = "cannot listen on " + bindAddress + ":" + std::to_string(port) + ": " + std::strerror(errno);
        workers_.reset();
        closeListener();
        pump_.reset();
        return false;
    }
    // The acceptor runs only when sorting; the watchdog runs in every mode.
    if (sorting)
        acceptor_ = std::thread([this] { acceptLoop(); });
    watchdog_ = std::thread([this] { watchdog(); });
    return true;
}

void WebServer::stop()
{
    if (!daemon_)
        return;
    {
        // stopping_ is set under stopMutex_ so that the watchdog's wait predicate sees it and its
        // loop ends.
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopping_ = true;
        stopWake_.notify_all();
    }
    if (watchdog_.joinable())
        watchdog_.join();
    if (acceptor_.joinable()) {
        // One byte on the wake pipe makes the acceptor's poll return on polled[0]. The loop then
        // breaks and closes every connection still waiting.
        const char bye = 0;
        (void)!::write(wakePipe_[1], &bye, 1);
        acceptor_.join();
    }
    // The listener closes only after the acceptor has joined, so the acceptor never polls a closed
    // descriptor.
    closeListener();
    workers_->stop();
    std::set<std::shared_ptr<StreamedAnswer>> streams;
    {
        std::lock_guard<std::mutex> lock(gate_->mutex);
        // Each sendLocked is expected to take its reply out of `waiting`; this loop ends only when
        // the set is empty. Every suspended request gets a 503 so that it can be resumed before
        // the daemon stops.
        while (!gate_->waiting.empty())
            (*gate_->waiting.begin())->sendLocked(Response::json(503, "{\"error\":\"stopping\"}"));
        // A closed gate makes dispatch() refuse to suspend and queue() refuse new streams from
        // here on.
        gate_->open = false;
        // Streams are copied under the gate's lock and aborted outside it, so no stream's mutex is
        // taken while the gate is held.
        streams = gate_->streams;
    }
    for (const auto& s : streams) {
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            s->aborted = true;
        }
        s->wake();
    }
    // The daemon stops after the pending replies were answered and the streams woken to end. The
    // pump stops after the daemon has let go of its socket-pair ends.
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    if (pump_)
        pump_->stop();
}

// Wakes every 250 ms, or at once on stop. With headerTimeout 10, a connection awaiting headers
// since more than 10 s ago is shut down. `shut` keeps it from being shut twice. Lock order here is
// stopMutex_ then connectionsMutex_.
void WebServer::watchdog()
{
    // Closing the socket's read and write sides makes libmicrohttpd see the end and clean up the
    // connection on its own thread.
    std::unique_lock<std::mutex> lock(stopMutex_);
    while (!stopWake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; })) {
        const auto limit = Clock::now() - std::chrono::seconds(limits_.headerTimeout);
        std::lock_guard<std::mutex> connections(connectionsMutex_);
        for (Connection* c : connections_)
            if (c->awaitingHeaders && !c->shut && c->since < limit) {
                ::shutdown(c->fd, SHUT_RDWR);
                c->shut = true;
            }
    }
}

void WebServer::closeListener()
{
    // Each closed descriptor is set to -1, so calling this again does nothing.
    for (int* fd : {&listenFd_, &wakePipe_[0], &wakePipe_[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

// Entries in `polled` line up as follows: 0 is the wake pipe, 1 is the listener, and 2+i is
// waiting[i]. `perAddress` counts only the connections held here; once a connection leaves, drop()
// takes it off and the library or claimant counts it.
void WebServer::acceptLoop()
{
    std::vector<Waiting> waiting;
    Clock::time_point acceptPause;
    // Silent connections count against their address's limit here as they would in the library.
    std::map<std::string, int> perAddress;
    const auto drop = [&perAddress](const Waiting& w) {
        if (--perAddress[w.peer] == 0)
            perAddress.erase(w.peer);
    };
    const auto close = [](const Waiting& w) {
        if (w.ssl)
            SSL_free(w.ssl);
        ::close(w.fd);
    };
    std::vector<pollfd> polled;
    for (;;) {
        // Out of descriptors, a pending connection would wake this loop at once, again and again.
        const short accepting = Clock::now() < acceptPause ? 0 : POLLIN;
        polled.assign({{wakePipe_[0], POLLIN, 0}, {listenFd_, accepting, 0}});
        for (const Waiting& w : waiting)
            polled.push_back({w.fd, w.events, 0});
        // The 250 ms timeout lets header timeouts fire even when nothing arrives. Any poll error
        // other than EINTR ends the loop.
        if (::poll(polled.data(), polled.size(), 250) < 0 && errno != EINTR)
            break;
        if (polled[0].revents)
            break;
        std::vector<Waiting> still;
        for (size_t i = 0; i < waiting.size(); ++i) {
            Waiting& w = waiting[i];
            // Any event counts, including hangup or error, since the peek that follows then sees
            // the close. With the TLS front, true from advanceTls keeps the connection waiting for
            // its next step.
            if (polled[i + 2].revents) {
                if (front_ && advanceTls(w)) {
                    still.push_back(w);
                    continue;
                }
                drop(w);
                // With the TLS front, advanceTls has already handed the connection off or closed
                // it.
                if (!front_)
                    sortConnection(w);
            } else if (w.since < Clock::now() - std::chrono::seconds(limits_.headerTimeout)) {
                // Never said a word, or never finished its handshake, in time.
                drop(w);
                close(w);
            } else {
                still.push_back(w);
            }
        }
        waiting.swap(still);
        // Accepts until accept4 fails; EAGAIN simply ends the batch.
        if (polled[1].revents & POLLIN) {
            for (;;) {
                Waiting w;
                w.length = sizeof w.address;
                w.fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&w.address), &w.length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (w.fd < 0) {
                    // Out of descriptors or memory: accepting pauses for 100 ms instead of
                    // spinning on the still-pending connection.
                    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                        acceptPause = Clock::now() + std::chrono::milliseconds(100);
                    break;
                }
                w.peer = addressText(reinterpret_cast<const sockaddr*>(&w.address));
                // operator[] may create a zero entry, which is erased below if the connection is
                // refused.
                int& mine = perAddress[w.peer];
                // Only connections waiting here count against maxConnections. Example: with
                // perAddress 256 and 256 already waiting from one address, the 257th is closed at
                // once.
                if (static_cast<int>(waiting.size()) >= limits_.maxConnections || mine >= limits_.perAddress) {
                    if (mine == 0)
                        perAddress.erase(w.peer);
                    ::close(w.fd);
                    continue;
                }
                ++mine;
                w.since = Clock::now();
                waiting.push_back(w);
            }
        }
    }
    // On exit, connections still waiting are closed, together with any TLS session.
    for (const Waiting& w : waiting)
        close(w);
}

// MSG_PEEK leaves the bytes in the socket, so the claimant or the library reads the request from
// its first byte. A start matches only if at least that many bytes have already arrived; otherwise
// the connection goes to the library.
void WebServer::sortConnection(const Waiting& w)
{
    char first[32];
    const ssize_t n = ::recv(w.fd, first, sizeof first, MSG_PEEK);
    // 0 means the client closed before sending anything, and a negative value an error. Either way
    // the socket is closed.
    if (n <= 0) {
        ::close(w.fd);
        return;
    }
    for (const std::string& start : routes_.claimedStarts)
        if (static_cast<size_t>(n) >= start.size() && std::memcmp(first, start.data(), start.size()) == 0) {
            // The claimant takes the socket with no TLS session and owns it from here.
            routes_.claim(w.fd, nullptr, w.peer);
            return;
        }
    // The library closes the socket itself when it cannot take it (over a connection limit).
    MHD_add_connection(daemon_, w.fd, reinterpret_cast<const sockaddr*>(&w.address), w.length);
}

// Returns true to stay in acceptLoop's waiting list. false means the connection was claimed,
// handed to the pump and library, or closed, and acceptLoop then only drops its count.
bool WebServer::advanceTls(Waiting& w)
{
    const auto fail = [this, &w](const std::string& what, const std::string& cause) {
        RequestLog::line(name_ + ": TLS handshake failed (" + what + ", from " + w.peer + "): " + cause);
        if (w.ssl)
            SSL_free(w.ssl);
        ::close(w.fd);
        return false;
    };
    if (!w.ssl) {
        // Every TLS connection opens with a handshake record (type 22); anything else is someone
        // speaking another protocol, most likely plain HTTP.
        unsigned char first = 0;
        // EAGAIN means poll woke without data, so the connection keeps waiting. 0 is a close
        // before any byte.
        const ssize_t n = ::recv(w.fd, &first, 1, MSG_PEEK);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        if (n <= 0) {
            ::close(w.fd);
            return false;
        }
        if (first != 22) {
            // What it sent is taken off first: closing on unread bytes would reset the connection,
            // and the client would report a reset instead of an answerless end.
            char sink[4096];
            // Drains at most 16 reads of 4 KiB (64 KiB) before closing.
            for (int i = 0; i < 16 && ::recv(w.fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
            }
            // An uppercase first letter, such as the G of GET, is logged as plain HTTP.
            return fail(first >= 'A' && first <= 'Z' ? "plain HTTP" : "not TLS",
                        "a client speaking plain HTTP to this HTTPS port");
        }
        SSL_CTX* ctx = Tls::serverContext();
        w.ssl = ctx ? SSL_new(ctx) : nullptr;
        // SSL_new keeps its own reference to the context, so the reference from Tls::serverContext
        // is released right away.
        SSL_CTX_free(ctx);
        if (!w.ssl || SSL_set_fd(w.ssl, w.fd) != 1)
            return fail("no TLS session", "the service could not start one");
        SSL_set_accept_state(w.ssl);
    }
    // Tells whether OpenSSL is waiting on the socket, and sets the poll events for that direction.
    const auto waits = [&w](int result) {
        const int e = SSL_get_error(w.ssl, result);
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)
            return false;
        w.events = e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
        return true;
    };
    // The handshake runs only until it is finished; later calls go straight to peeking at the
    // request.
    if (!SSL_is_init_finished(w.ssl)) {
        // The error queue is cleared so that ERR_peek_last_error reports only this accept's
        // failure. An empty queue is read as the client having closed.
        ERR_clear_error();
        const int r = SSL_accept(w.ssl);
        if (r <= 0) {
            if (waits(r))
                return true;
            const unsigned long code = ERR_peek_last_error();
            const char* reason = code ? ERR_reason_error_string(code) : nullptr;
            return fail(reason ? reason : "the client closed the connection",
                        "a client speaking plain HTTP to this HTTPS port, or one that does not trust the certificate");
        }
    }
    // The first request's start may already be in (it often comes with the handshake's last flight).
    char first[32];
    ERR_clear_error();
    // SSL_peek decrypts without consuming, so the claimant or the pump still delivers the request
    // whole.
    const int n = SSL_peek(w.ssl, first, sizeof first);
    if (n <= 0) {
        if (waits(n))
            return true;
        // Closed without a request (a client that only looked at the certificate).
        SSL_free(w.ssl);
        ::close(w.fd);
        return false;
    }
    for (const std::string& start : routes_.claimedStarts)
        if (static_cast<size_t>(n) >= start.size() && std::memcmp(first, start.data(), start.size()) == 0) {
            // The claimant receives both the socket and the finished session and frees them. false
            // removes the connection from waiting without closing it.
            routes_.claim(w.fd, w.ssl, w.peer);
            return false;
        }
    // The library gets the plain side of a socket pair; the pump carries the bytes between.
    int pair[2];
    // If no socket pair can be made, the session and socket are freed here, and the client sees
    // the connection close.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
        SSL_free(w.ssl);
        ::close(w.fd);
        return false;
    }
    // The pump takes the session, the client socket and pair[0]; nothing here frees them
    // afterwards.
    pump_->add(w.ssl, w.fd, pair[0]);
    // Under the client's own address, which the library's per-address limit counts. It closes
    // its end itself when it cannot take it; the pump then sees the end and closes the rest.
    MHD_add_connection(daemon_, pair[1], reinterpret_cast<const sockaddr*>(&w.address), w.length);
    return false;
}

void WebServer::onLibraryMessage(std::string line)
{
    // Behind the TLS front the library's connections are socket pairs, on which its TCP options
    // (and the flushing it falls back to without them) have no meaning: it says so for each.
    if (front_ && (line.find("TCP_NODELAY") != std::string::npos || line.find("TCP_CORK") != std::string::npos ||
                   line.find("push the data from buffers") != std::string::npos))
        return;
    // With library TLS, lines that mention the handshake or TLS are rewritten to name the failed
    // handshake and its usual causes.
    if (libraryTls_ && (line.find("handshake") != std::string::npos || line.find("TLS") != std::string::npos))
        line = "TLS handshake failed (" + line +
               "): a client speaking plain HTTP to this HTTPS port, or one that does not trust the certificate";
    RequestLog::line(name_ + ": " + line);
}

// A Connection enters connections_ only with a valid descriptor, since the watchdog shuts down by
// descriptor. On close it is removed and deleted under the same lock the watchdog holds.
void WebServer::onConnection(void* conn, void** socketContext, bool started)
{
    auto* connection = static_cast<MHD_Connection*>(conn);
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    if (started) {
        auto* c = new Connection;
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        c->fd = info ? info->connect_fd : -1;
        *socketContext = c;
        if (c->fd >= 0)
            connections_.insert(c);
        return;
    }
    auto* c = static_cast<Connection*>(*socketContext);
    if (c) {
        connections_.erase(c);
        delete c;
        *socketContext = nullptr;
    }
}

// Builds the response from the first source present: a streamed source, then a file (read here in
// blocks under library TLS), then a producer, then the buffered body. A 0 result makes onRequest
// return MHD_NO, and the library closes the connection.
int WebServer::queue(void* conn, Context& c, Response r)
{
    addRetryAfter(r);
    auto* connection = static_cast<MHD_Connection*>(conn);
    MHD_Response* response = nullptr;
    if (r.source) {
        auto stream = std::make_shared<StreamedAnswer>();
        stream->source = r.source;
        stream->connection = connection;
        stream->gate = gate_;
        {
            std::lock_guard<std::mutex> lock(gate_->mutex);
            // Stopping: no new stream may register, and returning 0 closes the connection.
            if (!gate_->open)
                return 0;
            gate_->streams.insert(stream);
        }
        // A weak pointer, so the source's change callback keeps no stream alive after the library
        // releases it.
        std::weak_ptr<StreamedAnswer> weak = stream;
        r.source->onChange([weak] {
            if (auto s = weak.lock())
                s->wake();
        });
        auto* holder = new std::shared_ptr<StreamedAnswer>(stream);
        response = MHD_create_response_from_callback(r.sourceLength, 256 * 1024, &readStream, holder,
                                                     &StreamedAnswer::release);
        if (!response)
            StreamedAnswer::release(holder);
    } else if (r.fd >= 0 && libraryTls_) {
        auto* slice = new FileSlice{r.fd, r.fdOffset};
        response =
            MHD_create_response_from_callback(r.fdLength, kTlsFileBlock, &readFileSlice, slice, &releaseFileSlice);
        if (!response)
            delete slice;             // the descriptor is closed below
        r.fd = response ? -1 : r.fd;  // the slice owns it now
    } else if (r.fd >= 0) {
        // The library takes the descriptor and closes it when the response is destroyed.
        response = MHD_create_response_from_fd_at_offset64(r.fdLength, r.fd, r.fdOffset);
    } else if (r.producer) {
        // The holder keeps the producer alive until the library lets go of the response.
        auto* holder = new std::shared_ptr<Response::Producer>(r.producer);
        response = MHD_create_response_from_callback(r.producer->lengthKnown ? r.producer->length : MHD_SIZE_UNKNOWN,
                                                     64 * 1024, &produceTrampoline, holder, &releaseProducer);
        if (!response)
            delete holder;
    } else {
        // MUST_COPY because `r` and its body are gone once queue() returns.
        response =
            MHD_create_response_from_buffer(r.body.size(), const_cast<char*>(r.body.data()), MHD_RESPMEM_MUST_COPY);
    }
    if (!response) {
        // The descriptor is closed only while it is still owned here; the slice path set it to -1
        // once a response held it.
        if (r.fd >= 0)
            ::close(r.fd);
        return 0;
    }
    if (!r.contentType.empty())
        MHD_add_response_header(response, "Content-Type", r.contentType.c_str());
    for (const auto& h : r.headers)
        MHD_add_response_header(response, h.first.c_str(), h.second.c_str());
    // Status and callback are stored before queueing so that onCompleted logs and reports them.
    // `queued` also makes later body chunks be dropped.
    c.status = r.status;
    c.onComplete = std::move(r.onComplete);
    c.queued = true;
    const MHD_Result ok = MHD_queue_response(connection, static_cast<unsigned>(r.status), response);
    // The queued connection holds its own reference to the response, so this drops only the local
    // one.
    MHD_destroy_response(response);
    return ok == MHD_YES;
}

int WebServer::dispatch(void* conn, Context& c)
{
    auto* connection = static_cast<MHD_Connection*>(conn);
    {
        // Creating the reply and suspending happen under the gate's lock, so they cannot
        // interleave with stop() closing the gate and answering what waits.
        std::lock_guard<std::mutex> lock(gate_->mutex);
        if (!gate_->open)
            return -1;  // stopping: nothing may be suspended any more
        c.reply = std::make_shared<PendingReply>(gate_, connection);
        MHD_suspend_connection(connection);
    }
    // The handler finds the reply on the request and can keep it to answer later.
    c.request->reply = c.reply;
    std::shared_ptr<Request> request = c.request;
    std::shared_ptr<PendingReply> reply = c.reply;
    workers_->post([this, request, reply] {
        Response r;
        try {
            r = routes_.handle(*request);
        } catch (const std::exception& e) {
            RequestLog::line(name_ + " handler failure: " + e.what());
            r = Response::json(500, "{\"error\":\"internal\"}");
        }
        // A handler that sets `later` has kept the reply and must send through it itself.
        if (!r.later)
            reply->send(std::move(r));
    });
    return 1;
}

// The first call (no Context) sees only the headers. Calls with *size > 0 carry body chunks. Calls
// with *size 0 come after the body, and again after a suspended connection is resumed.
int WebServer::onRequest(void* conn, const char* url, const char* method, const char* data, size_t* size, void** ctx)
{
    auto* connection = static_cast<MHD_Connection*>(conn);
    auto* c = static_cast<Context*>(*ctx);
    if (!c) {
        if (Connection* link = connectionOf(connection)) {
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            // Headers are complete, so the watchdog stops timing this connection.
            link->awaitingHeaders = false;
        }
        c = new Context;
        *ctx = c;
        Request& request = *c->request;
        request.method = method ? method : "";
        request.path = url ? url : "/";
        request.peerAddress = peerOf(connection);
        MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader, &request.headers);
        MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &collect, &request.query);
        Response refusal;
        refusal.status = 0;
        if (routes_.openUpload)
            c->sink = routes_.openUpload(request, refusal);
        // No sink and a status in `refusal` means the router answers at once, before any body is
        // read.
        if (!c->sink && refusal.status != 0)
            return queue(connection, *c, std::move(refusal));
        if (!c->sink) {
            c->limit = routes_.largeBody && routes_.largeBody(request) ? limits_.maxLargeBody : limits_.maxBody;
            uint64_t length = 0;
            const std::string declared = request.header("content-length");
            // An unparsable or oversized Content-Length is refused before any body is read.
            // Example: limit 2 MiB (2097152) and Content-Length 3000000 gives 413.
            if (!declared.empty() && (!HttpRange::parseDecimal(declared, length) || length > c->limit))
                return queue(connection, *c, Response::json(413, "{\"error\":\"request body too large\"}"));
            if (length > 0) {
                // The announced body is charged and held in one piece from the start.
                if (buffered_.fetch_add(length) + length > limits_.bodyBudget) {
                    buffered_ -= length;
                    return queue(connection, *c, Response::json(503, "{\"error\":\"busy, try again\"}"));
                }
                c->charged = length;
                request.body.reserve(static_cast<size_t>(length));
            }
        }
        return 1;
    }
    if (*size > 0) {
        // Each chunk is consumed by setting *size to 0. A call that leaves it nonzero would be
        // repeated by the library with the same data.
        c->received += *size;
        if (c->queued) {
            // An answer is already on its way; the rest of the body is dropped.
        } else if (c->sink) {
            // After a failed write, the sink's finish() gives the answer, and later chunks are not
            // written.
            if (!c->sinkFailed && !c->sink->write(data, *size)) {
                c->sinkFailed = true;
                Response r = c->sink->finish();
                *size = 0;
                return queue(connection, *c, std::move(r));
            }
        } else if (!c->tooLarge && !c->overBudget) {
            Request& request = *c->request;
            // Over the limit, the body already held is freed at once; the 413 is queued after the
            // last chunk.
            if (request.body.size() + *size > c->limit) {
                c->tooLarge = true;
                std::string().swap(request.body);
            } else if (request.body.size() + *size > c->charged &&
                       buffered_.fetch_add(*size) + *size > limits_.bodyBudget) {
                // Too many large bodies at once: this one is refused rather than let memory grow.
                buffered_ -= *size;
                c->overBudget = true;
                std::string().swap(request.body);
            } else {
                if (request.body.size() + *size > c->charged)
                    c->charged += *size;
                request.body.append(data, *size);
            }
        }
        *size = 0;
        return 1;
    }
    // An answer is already queued, so the call changes nothing.
    if (c->queued)
        return 1;
    if (c->reply) {
        Response r;
        // After a resume, take() yields the worker's answer. Without one, 1 keeps the connection
        // waiting for the next resume.
        if (!c->reply->take(r))
            return 1;
        return queue(connection, *c, std::move(r));
    }
    if (c->sink)
        return queue(connection, *c, c->sink->finish());
    if (c->tooLarge)
        return queue(connection, *c, Response::json(413, "{\"error\":\"request body too large\"}"));
    if (c->overBudget)
        return queue(connection, *c, Response::json(503, "{\"error\":\"busy, try again\"}"));
    // With a closed gate, nothing may be suspended, so the request is answered 503 here instead.
    if (dispatch(connection, *c) < 0)
        return queue(connection, *c, Response::json(503, "{\"error\":\"stopping\"}"));
    return 1;
}

void WebServer::onCompleted(void* conn, void** ctx, int completedOk)
{
    // Between requests on a kept-alive connection, the watchdog times again from this moment.
    if (Connection* link = connectionOf(static_cast<MHD_Connection*>(conn))) {
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        link->awaitingHeaders = true;
        link->since = Clock::now();
    }
    auto* c = static_cast<Context*>(*ctx);
    if (!c)
        return;
    *ctx = nullptr;
    // Returns this request's whole charge to the shared body budget, including any declared length
    // never received.
    buffered_ -= c->charged;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - c->begin).count();
    const Request& request = *c->request;
    // The path is logged through withoutSecrets; the status is 0 when no answer was queued.
    RequestLog::line(name_ + " " + request.peerAddress + " " + request.method + " " +
                     RequestLog::withoutSecrets(request.path) + " " + std::to_string(c->status) + " in=" +
                     std::to_string(c->received) + " " + std::to_string(ms) + "ms" + (completedOk ? "" : " (aborted)"));
    if (routes_.completed)
        routes_.completed(request, c->status, std::chrono::duration<double>(Clock::now() - c->begin).count());
    // Called last, after the log and `completed`, with whether the library reported a clean end.
    if (c->onComplete)
        c->onComplete(completedOk != 0);
    delete c;
}

}  // namespace Service
