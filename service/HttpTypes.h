#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Service {

struct Response;

// Answers a request after its handler has returned, from any thread; only the first answer counts.
// A handler that must wait keeps the request's reply and returns Response::later(), so no thread
// is held while it waits.
class Reply {
public:
    virtual ~Reply() = default;
    virtual void send(Response response) = 0;
};

// A body that may still be growing while it is sent (a relayed file the sender is uploading).
class BodySource {
public:
    virtual ~BodySource() = default;
    // Up to `length` bytes at `position` of the body: the count, 0 while none are there yet,
    // -1 when the body can never be completed.
    virtual long read(uint64_t position, char* buffer, size_t length) = 0;
    // `wake` is to be called whenever read() may have something new to say.
    virtual void onChange(std::function<void()> wake) = 0;
};

// One request as the handlers see it. Header names are lower-cased.
struct Request {
    std::string method;
    std::string path;  // without the query
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> headers;
    std::string peerAddress;  // source address of the connection
    std::string body;         // buffered body (not used by streaming uploads)
    std::shared_ptr<Reply> reply;

    std::string header(const std::string& lowerName) const
    {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct Response {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // A file body: when fd >= 0 the response streams fdLength bytes from fdOffset and closes fd.
    int fd = -1;
    uint64_t fdOffset = 0;
    uint64_t fdLength = 0;
    // A body made while it is sent (fd < 0): `produce` fills at most `max` bytes and returns how many,
    // 0 at the end, -1 on a failure (the connection is then cut). `length` is announced when known.
    struct Producer {
        std::function<long(char* buffer, size_t max)> produce;
        bool lengthKnown = false;
        uint64_t length = 0;
    };
    std::shared_ptr<Producer> producer;
    // A body of sourceLength bytes read from a source that may still be growing.
    std::shared_ptr<BodySource> source;
    uint64_t sourceLength = 0;
    // Runs once the response has ended; the flag tells whether it reached the client completely.
    std::function<void(bool completed)> onComplete;
    // The answer will come through the request's reply.
    bool later = false;

    static Response deferred();
    static Response json(int status, const std::string& body);
    static Response empty(int status);
    static Response text(int status, const std::string& body, const std::string& type = "text/plain; charset=utf-8");
};

// Every 429 and 503 tells when to come back: one second when the handler named no time.
void addRetryAfter(Response& response);

// Receives the body of a streamed upload piece by piece, so a large PUT never sits in memory.
class UploadSink {
public:
    virtual ~UploadSink() = default;
    // Stores the next piece; false aborts the request with the response from finish().
    virtual bool write(const char* data, size_t length) = 0;
    // Moves up to `length` more bytes of the body straight from a blocking socket: the count, 0
    // when the socket ended or failed (the request is then dropped), -1 when storing failed (the
    // answer comes from finish()). This one reads through a buffer into write().
    virtual long receive(int socket, uint64_t length);
    // Called once the body is complete (or write failed); the answer to send.
    virtual Response finish() = 0;
};

}  // namespace Service
