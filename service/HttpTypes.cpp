/*
 * Builds the common kinds of Response, moves one piece of a streamed upload from a socket into an
 * UploadSink, and gives 429 and 503 answers a default Retry-After.
 */
#include "service/HttpTypes.h"

#include <strings.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace Service {

Response Response::json(int status, const std::string& body)
{
    Response r;
    r.status = status;
    r.body = body;
    return r;
}

Response Response::deferred()
{
    Response r;
    r.later = true;
    return r;
}

Response Response::empty(int status)
{
    Response r;
    r.status = status;
    r.contentType.clear();
    return r;
}

Response Response::text(int status, const std::string& body, const std::string& type)
{
    Response r;
    r.status = status;
    r.contentType = type;
    r.body = body;
    return r;
}

long UploadSink::receive(int socket, uint64_t length)
{
    // One recv per call, into a buffer of at most 256 KiB: asked for 10 MiB, it moves at most
    // 262144 bytes, and the caller calls again for the rest.
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(length, 256 * 1024)));
    ssize_t n;
    do
        n = ::recv(socket, buffer.data(), buffer.size(), 0);
    while (n < 0 && errno == EINTR);
    // A closed peer (0) and a failed recv (-1 after EINTR retries) both report 0, the "request
    // dropped" case.
    if (n <= 0)
        return 0;
    return write(buffer.data(), static_cast<size_t>(n)) ? n : -1;
}

void addRetryAfter(Response& response)
{
    if (response.status != 429 && response.status != 503)
        return;
    for (const auto& h : response.headers)
        if (strcasecmp(h.first.c_str(), "Retry-After") == 0)
            return;
    // Added only when no Retry-After header is present in any letter case, so a time the handler
    // set is kept.
    response.headers.push_back({"Retry-After", "1"});
}

}  // namespace Service
