#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "service/HttpTypes.h"

struct MHD_Daemon;
typedef struct ssl_st SSL;

namespace Service {

class PendingReply;
struct ReplyGate;
class TlsPump;
class WorkerPool;

// An HTTP listener on libmicrohttpd, event driven: a few threads move the bytes of every
// connection, handlers run on a pool of workers, and a handler that must wait (a long poll, a
// held session report) answers later through the request's Reply without holding a thread.
// Small bodies are buffered within a limit and a budget shared by all connections; uploads that
// the router claims are streamed to an UploadSink. A connection that does not complete its
// request headers in time is closed, and each source address may hold only so many connections.
class WebServer {
public:
    struct Routes {
        std::function<Response(Request&)> handle;
        // Called once the headers are in. Returns a sink to stream the body into, or null: then
        // `refusal.status` != 0 answers at once, otherwise the body is buffered for handle().
        std::function<std::unique_ptr<UploadSink>(Request&, Response& refusal)> openUpload;
        // Requests whose buffered body may reach Limits::maxLargeBody instead of maxBody.
        std::function<bool(const Request&)> largeBody;
        // A connection whose first bytes are one of these request starts ("PUT /relay/v1/") is
        // handed over, its request unread, to `claim`, which owns the socket from then on. With
        // TLS, `tls` is the connection's session (handshake done), which the claimant frees;
        // otherwise null.
        std::vector<std::string> claimedStarts;
        std::function<void(int socket, SSL* tls, const std::string& peer)> claim;
        // Told of every request once its answer has ended (or the connection broke).
        std::function<void(const Request&, int status, double seconds)> completed;
    };
    struct Limits {
        size_t maxBody = 2 << 20;
        size_t maxLargeBody = 4 << 20;
        uint64_t bodyBudget = 64ULL << 20;
        int headerTimeout = 10;
        int idleTimeout = 60;
        int maxConnections = 4096;
        int perAddress = 256;
        int ioThreads = 2;
        // Each connection's buffer; uploads arrive in pieces of about this size.
        size_t connectionMemory = 256 * 1024;
        int workers = 8;
        // HTTPS with the process's certificate (service/Tls). When connections are claimed, their
        // request line is encrypted: the server then ends TLS itself (OpenSSL) and hands the others
        // to the library in plain through a TlsPump; otherwise the library speaks TLS (GnuTLS).
        bool tls = false;
    };

    WebServer(std::string name, Routes routes, Limits limits);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    bool start(const std::string& bindAddress, int port, std::string& error);
    void stop();

    // Internal callbacks; public only for the C trampolines.
    struct Context;
    struct Connection;
    int onRequest(void* connection, const char* url, const char* method, const char* data, size_t* size, void** ctx);
    void onCompleted(void* connection, void** ctx, int reason);
    void onConnection(void* connection, void** socketContext, bool started);
    void onLibraryMessage(std::string line);

private:
    int queue(void* connection, Context& c, Response r);
    // Hands the request to a worker and suspends it; -1 when the server is stopping.
    int dispatch(void* connection, Context& c);
    void watchdog();
    struct Waiting;
    // Accepts the connections itself when some are claimed: each waits here for its first bytes
    // (with TLS: for its handshake and first request bytes), then goes to its claimant or to
    // libmicrohttpd.
    void acceptLoop();
    // Closes the own listening socket and the acceptor's wake pipe, those that are open.
    void closeListener();
    void sortConnection(const Waiting& w);
    // Takes a TLS connection one step further; true while it must wait for the client again.
    bool advanceTls(Waiting& w);

    std::string name_;
    Routes routes_;
    Limits limits_;
    MHD_Daemon* daemon_ = nullptr;
    bool front_ = false;       // this server ends TLS itself
    bool libraryTls_ = false;  // libmicrohttpd speaks TLS
    std::unique_ptr<TlsPump> pump_;
    std::unique_ptr<WorkerPool> workers_;
    std::atomic<uint64_t> buffered_{0};

    // Suspended requests: each must be resumed before the daemon may stop.
    std::shared_ptr<ReplyGate> gate_;

    std::mutex connectionsMutex_;
    std::set<Connection*> connections_;
    std::thread watchdog_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::thread acceptor_;
    bool stopping_ = false;
    std::mutex stopMutex_;
    std::condition_variable stopWake_;
};

}  // namespace Service
