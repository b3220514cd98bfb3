#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "service/HttpTypes.h"

typedef struct ssl_st SSL;

namespace Service {

class Relay;

// Moves the relay's file bytes on connections of its own, without libmicrohttpd's buffers and
// callbacks: an upload goes from the socket into the stored file with splice, a stored file goes
// out with sendfile, and a file still being uploaded is sent on as its bytes are stored. Each
// connection carries one request (the answer says "Connection: close") on a thread of its own;
// the web server hands over the connections whose first request is a relay PUT or GET. Over TLS
// (the web server did the handshake) the bytes go through OpenSSL in large pieces instead: read
// ahead from the socket, written to the file in runs of records, sent in full records.
class RelayTransport {
public:
    struct Limits {
        int headerTimeout = 10;  // seconds for the request line and headers
        int idleTimeout = 60;    // seconds without progress in either direction
        int maxConnections = 4096;
        int perAddress = 256;
    };
    // Told of every request once its answer has ended (or the connection broke), as the web
    // server tells of its own.
    std::function<void(const Request&, int status, double seconds)> completed;

    RelayTransport(Relay& relay, Limits limits) : relay_(relay), limits_(limits) {}
    ~RelayTransport();
    RelayTransport(const RelayTransport&) = delete;
    RelayTransport& operator=(const RelayTransport&) = delete;

    // Takes over a connected socket and, with TLS, its session (freed here); its request is
    // still unread.
    void take(int socket, SSL* tls, const std::string& peer);
    // Ends every connection and waits for their threads.
    void stop();

private:
    struct Exchange;
    struct Signal;
    void serve(int socket, SSL* tls, const std::string& peer);
    bool readHead(Exchange& x);
    void upload(Exchange& x);
    void download(Exchange& x);
    bool answer(Exchange& x, Response r);
    bool sendBody(Exchange& x, Response& r);
    bool receiveTls(Exchange& x, UploadSink& sink, uint64_t length);
    bool sendFileTls(Exchange& x, Response& r);
    bool stream(Exchange& x, Response& r);
    bool stopping() const;

    Relay& relay_;
    Limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    bool stopping_ = false;
    std::set<int> sockets_;
    std::set<Signal*> waiting_;  // downloads waiting for the sender's next bytes
    std::map<std::string, int> perAddress_;
};

}  // namespace Service
