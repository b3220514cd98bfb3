#include "ostrel/HttpServer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>

#include <microhttpd.h>

#include "common/TransferUrl.h"
#include "ostrel/HttpRange.h"
#include "ostrel/LogFunc.h"
#include "ostrel/PeerTls.h"
#include "ostrel/ServedFiles.h"
#include "ostrel/TransferFileInfo.h"

namespace Ostrel {

namespace {

// A GET body is produced in blocks of this size; large blocks keep the per-block overhead small.
constexpr size_t kBlockSize = 256 * 1024;
// Per-connection buffer; it bounds the size of the PUT chunks handed to the write function.
constexpr size_t kConnectionMemory = 1024 * 1024;
// The server picks the suite, AES-128-GCM first whatever order the peer offers: with AES-NI it costs
// a quarter less than AES-256-GCM, and file bytes are nearly all these connections carry. TLS 1.2
// stays for peers whose library lacks 1.3. X25519 leads the groups because it is the key share
// clients send first; preferring another would cost every connection a HelloRetryRequest round.
constexpr char kTlsPriorities[] =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:"
    "-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:+GROUP-SECP521R1:%SERVER_PRECEDENCE";

using InfoPtr = ServedFiles::InfoPtr;

struct ServerState {
    std::mutex serverMutex;  // start and stop from several task threads
    MHD_Daemon* daemon = nullptr;
    uint16_t port = 0;
    std::string publicKeyHash;
    int startCount = 0;
    std::vector<uint16_t> ports = HttpServer::defaultPorts();
};

ServerState& state()
{
    static ServerState s;
    return s;
}

void notifyWaiters() { ServedFiles::instance().notify(); }

struct RequestContext {
    InfoPtr info;
    bool put = false;
    bool responded = false;
    bool bodyComplete = false;  // a PUT whose whole body arrived and was stored
    uint64_t offset = 0;
    uint64_t end = 0;      // a GET's bytes stop here (exclusive): the file's size, or a range's end
    bool bounded = false;  // the GET named the last byte of its range
    uint64_t position = 0;
};

// Under info.mutex: whether this request still speaks for the file.
bool inCharge(const RequestContext& ctx) { return !ctx.info->removed && ctx.info->owner == &ctx; }

// Under info.mutex: whether a GET may go on producing bytes. One that does not speak for the file
// (it started past the bytes the peer holds, or a newer request took over) is still answered, but
// its bytes count for nothing.
bool mayRead(const RequestContext& ctx) { return !ctx.info->removed && !ctx.info->isCancelled() && ctx.info->read; }

MHD_Result queueStatus(MHD_Connection* connection, unsigned int status, const char* body = "",
                       const char* contentRange = nullptr)
{
    MHD_Response* response =
        MHD_create_response_from_buffer(strlen(body), const_cast<char*>(body), MHD_RESPMEM_PERSISTENT);
    if (!response)
        return MHD_NO;
    if (contentRange)
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE, contentRange);
    const MHD_Result r = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return r;
}

// MHD hands the handler the path without the query; peers' URLs may carry one, so it is put back
// from the (unescaped-as-is) arguments in their original order.
MHD_Result appendArgument(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    auto* text = static_cast<std::string*>(cls);
    text->push_back(text->empty() ? '?' : '&');
    text->append(key ? key : "");
    if (value) {
        text->push_back('=');
        text->append(value);
    }
    return MHD_YES;
}

// Keys are the raw paths of the transfer URLs, so the request path is left exactly as sent.
size_t keepEscaped(void*, MHD_Connection*, char* s) { return strlen(s); }

ssize_t readStream(void* cls, uint64_t pos, char* buffer, size_t max)
{
    auto* ctx = static_cast<RequestContext*>(cls);
    TransferFileInfo& info = *ctx->info;
    std::lock_guard<std::mutex> lock(info.mutex);
    if (!mayRead(*ctx))
        return MHD_CONTENT_READER_END_WITH_ERROR;
    const uint64_t at = ctx->offset + pos;
    const uint64_t end = std::min<uint64_t>(ctx->end, info.size);
    if (at >= end)
        return MHD_CONTENT_READER_END_OF_STREAM;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(max, end - at));
    const long n = info.read(buffer, static_cast<unsigned long>(at), want);
    if (n < 1)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    ctx->position = at + static_cast<uint64_t>(n);
    if (!inCharge(*ctx))
        return n;
    info.position = ctx->position;
    if (info.progress)
        info.progress(info.url, static_cast<unsigned long>(ctx->position), static_cast<unsigned long>(info.size),
                      Transfer::EVENT_PROGRESS);
    return n;
}

void freeNothing(void*) {}

// A small body goes out with the headers in one write; streamed in a second packet it would wait
// for the peer's delayed acknowledgement, which makes many small files crawl.
MHD_Response* smallResponse(RequestContext& ctx, uint64_t length)
{
    TransferFileInfo& info = *ctx.info;
    char* buffer = static_cast<char*>(malloc(length ? length : 1));
    if (!buffer)
        return nullptr;
    std::lock_guard<std::mutex> lock(info.mutex);
    uint64_t done = 0;
    while (done < length) {
        if (!mayRead(ctx))
            break;
        const long n = info.read(buffer + done, static_cast<unsigned long>(ctx.offset + done),
                                 static_cast<unsigned long>(length - done));
        if (n < 1)
            break;
        done += static_cast<uint64_t>(n);
        ctx.position = ctx.offset + done;
        if (!inCharge(ctx))
            continue;
        info.position = ctx.position;
        if (info.progress)
            info.progress(info.url, static_cast<unsigned long>(ctx.position), static_cast<unsigned long>(info.size),
                          Transfer::EVENT_PROGRESS);
    }
    if (done < length) {
        free(buffer);
        return nullptr;
    }
    return MHD_create_response_from_buffer(length, buffer, MHD_RESPMEM_MUST_FREE);
}

MHD_Result requestGet(RequestContext& ctx, MHD_Connection* connection)
{
    ctx.responded = true;
    const uint64_t length = ctx.end - ctx.offset;
    bool cancelled;
    {
        std::lock_guard<std::mutex> lock(ctx.info->mutex);
        cancelled = ctx.info->removed || ctx.info->isCancelled();
    }
    MHD_Response* response = nullptr;
    if (length <= kBlockSize && !cancelled) {
        response = smallResponse(ctx, length);
        if (!response)
            return MHD_NO;  // the file could not be read: break the connection
    } else {
        response = MHD_create_response_from_callback(length, kBlockSize, &readStream, &ctx, &freeNothing);
    }
    if (!response)
        return MHD_NO;
    MHD_Result r;
    if (cancelled) {
        r = MHD_queue_response(connection, MHD_HTTP_PARTIAL_CONTENT, response);
    } else if (ctx.bounded) {
        // A range with an end gets exactly that range, in the standard form.
        const std::string range = formatByteRange(ctx.offset, ctx.end - 1, ctx.info->size);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE, range.c_str());
        r = MHD_queue_response(connection, MHD_HTTP_PARTIAL_CONTENT, response);
    } else if (ctx.offset > 0) {
        const std::string range = formatContentRange(ctx.offset, ctx.info->size);
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_RANGE, range.c_str());
        r = MHD_queue_response(connection, MHD_HTTP_PARTIAL_CONTENT, response);
    } else {
        r = MHD_queue_response(connection, MHD_HTTP_OK, response);
    }
    MHD_destroy_response(response);
    return r;
}

MHD_Result requestPut(RequestContext& ctx, MHD_Connection* connection, const char* data, size_t* dataSize)
{
    TransferFileInfo& info = *ctx.info;
    std::unique_lock<std::mutex> lock(info.mutex);
    if (!inCharge(ctx))
        return MHD_NO;  // displaced by a newer request for the file: it alone may write
    if (*dataSize == 0 || info.isCancelled()) {
        ctx.bodyComplete = *dataSize == 0 && !info.isCancelled();
        lock.unlock();
        *dataSize = 0;
        ctx.responded = true;
        return queueStatus(connection, MHD_HTTP_OK, " ");
    }
    if (!info.write)
        return MHD_NO;
    // The registered size is a hard bound: a peer cannot make this device store more.
    if (ctx.position >= info.size || *dataSize > info.size - ctx.position) {
        debugLog(format("requestPut refused: %1% bytes at %2% past %3%\n", *dataSize, ctx.position, info.size));
        return MHD_NO;
    }
    const long n = info.write(data, static_cast<unsigned long>(ctx.position), *dataSize);
    if (n < 1)
        return MHD_NO;
    ctx.position += static_cast<uint64_t>(n);
    info.position = ctx.position;
    if (info.progress)
        info.progress(info.url, static_cast<unsigned long>(ctx.position), static_cast<unsigned long>(info.size),
                      Transfer::EVENT_PROGRESS);
    *dataSize -= std::min(*dataSize, static_cast<size_t>(n));
    return MHD_YES;
}

// Checks the range headers of a new request against the registration. Returns 0 when the request
// may go on (ctx.offset set), else the status to refuse it with.
unsigned int acceptRanges(MHD_Connection* connection, TransferFileInfo& info, bool put, RequestContext& ctx)
{
    ctx.offset = info.offset;
    ctx.end = info.size;
    if (!put) {
        const char* range = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_RANGE);
        if (range) {
            HttpRange::RangeSpec spec;
            if (!HttpRange::parseRangeSpec(range, spec) || spec.suffix)
                return MHD_HTTP_BAD_REQUEST;
            if (spec.first > info.size)
                return MHD_HTTP_RANGE_NOT_SATISFIABLE;
            ctx.offset = spec.first;
            if (!spec.open) {
                // "bytes=A-B": bytes A to B inclusive, B cut to the last byte of the file.
                if (spec.last < spec.first || spec.first >= info.size)
                    return MHD_HTTP_RANGE_NOT_SATISFIABLE;
                ctx.end = std::min<uint64_t>(spec.last + 1, info.size);
                ctx.bounded = true;
            }
        }
    } else {
        const char* range = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_RANGE);
        if (range) {
            uint64_t start = 0;
            if (!parseContentRangeStart(range, start))
                return MHD_HTTP_BAD_REQUEST;
            if (start > info.size)
                return MHD_HTTP_RANGE_NOT_SATISFIABLE;
            ctx.offset = start;
            debugLog(format("requestPut start: %1%\n", start));
        }
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (length) {
            uint64_t value = 0;
            if (!parseDecimal(length, value))
                return MHD_HTTP_BAD_REQUEST;
            if (value > info.size - ctx.offset)
                return MHD_HTTP_CONTENT_TOO_LARGE;
        }
    }
    if (ctx.offset > info.size)
        return MHD_HTTP_RANGE_NOT_SATISFIABLE;
    // Bytes written past what this device holds would leave a hole, and from a stray request they
    // could pass off a tail as the whole file.
    if (put && ctx.offset > info.reached) {
        debugLog(format("requestPut refused: starts at %1%, only %2% held\n", ctx.offset, info.reached));
        return MHD_HTTP_RANGE_NOT_SATISFIABLE;
    }
    return 0;
}

MHD_Result newSession(void*, MHD_Connection* connection, const char* url, const char* method, const char*,
                      const char* uploadData, size_t* uploadDataSize, void** perRequest)
{
    auto* ctx = static_cast<RequestContext*>(*perRequest);
    if (ctx) {
        if (ctx->responded) {
            *uploadDataSize = 0;  // body bytes after the answer are dropped
            return MHD_YES;
        }
        if (!ctx->put)
            return requestGet(*ctx, connection);
        return requestPut(*ctx, connection, uploadData, uploadDataSize);
    }

    std::string path = url ? url : "";
    std::string query;
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &appendArgument, &query);
    path += query;
    const bool get = strcmp(method, MHD_HTTP_METHOD_GET) == 0;
    const bool put = strcmp(method, MHD_HTTP_METHOD_PUT) == 0;

    InfoPtr info;
    unsigned int refusal = MHD_HTTP_NOT_FOUND;
    auto context = std::make_unique<RequestContext>();
    ServedFiles::instance().withEntry(path, [&](const InfoPtr& entry) {
        if (entry) {
            std::lock_guard<std::mutex> lock(entry->mutex);
            TransferFileInfo& candidate = *entry;
            if (!candidate.removed && ((get && candidate.read) || (put && candidate.write))) {
                refusal = acceptRanges(connection, candidate, put, *context);
                if (refusal == 0) {
                    info = entry;
                    // Only a request that continues from the bytes the peer holds speaks for the file.
                    if (context->offset <= candidate.reached) {
                        candidate.owner = context.get();
                        candidate.offset = context->offset;
                        candidate.position = context->offset;
                        candidate.done = false;
                        if (candidate.progress)
                            candidate.progress(candidate.url, static_cast<unsigned long>(context->offset),
                                               static_cast<unsigned long>(candidate.size), Transfer::EVENT_START);
                    } else {
                        debugLog(format("request from %1% past the %2% bytes delivered: not counted\n", context->offset,
                                        candidate.reached));
                    }
                }
            }
        }
    });
    notifyWaiters();
    if (!info)
        return queueStatus(connection, refusal);
    context->info = info;
    context->put = put;
    context->position = context->offset;
    *perRequest = context.release();
    return MHD_YES;
}

void finishSession(void*, MHD_Connection*, void** perRequest, MHD_RequestTerminationCode code)
{
    auto* ctx = static_cast<RequestContext*>(*perRequest);
    *perRequest = nullptr;
    if (!ctx)
        return;
    {
        TransferFileInfo& info = *ctx->info;
        std::lock_guard<std::mutex> lock(info.mutex);
        if (inCharge(*ctx)) {
            // A GET counts once its whole answer went out; a PUT once its whole body was stored.
            const bool whole = ctx->position >= info.size &&
                               (ctx->put ? ctx->bodyComplete : code == MHD_REQUEST_TERMINATED_COMPLETED_OK);
            info.reached = std::max(info.reached, std::min<uint64_t>(ctx->position, info.size));
            uint64_t confirmed = std::min<uint64_t>(ctx->position, info.size);
            if (whole)
                info.complete = true;
            else if (confirmed >= info.size && info.size > 0)
                confirmed = info.size - 1;  // a request that broke off cannot vouch for the last byte
            info.position = confirmed;
            if (info.progress)
                info.progress(info.url, static_cast<unsigned long>(confirmed), static_cast<unsigned long>(info.size),
                              Transfer::EVENT_FINISH);
            info.owner = nullptr;
            info.done = true;
        }
    }
    delete ctx;
    notifyWaiters();
}

}  // namespace

std::string extractPath(const std::string& url) { return TransferUrl::path(url); }

std::vector<uint16_t> HttpServer::defaultPorts() { return {8080, 8000, 8888, 8668, 3882}; }

void HttpServer::setPortCandidates(const std::vector<uint16_t>& ports)
{
    ServerState& s = state();
    std::lock_guard<std::mutex> lock(s.serverMutex);
    s.ports = ports;
}

void HttpServer::startServer()
{
    ServerState& s = state();
    std::lock_guard<std::mutex> lock(s.serverMutex);
    ++s.startCount;
    if (s.daemon) {
        debugLog("daemon is running\n");
        return;
    }
    // Peers pin this process's key (PeerTls); without one the server speaks plain HTTP, as older
    // clients do, and reports no key.
    const PeerTls::Identity& tls = PeerTls::identity();
    const bool secure = PeerTls::enabled();
    MHD_OptionItem tlsOptions[] = {
        {secure ? MHD_OPTION_HTTPS_MEM_CERT : MHD_OPTION_END, 0, const_cast<char*>(tls.certificatePem.c_str())},
        {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(tls.keyPem.c_str())},
        {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTlsPriorities)},
        {MHD_OPTION_END, 0, nullptr},
    };
    for (uint16_t port : s.ports) {
        s.daemon = MHD_start_daemon(
            MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | (secure ? MHD_USE_TLS : 0), port, nullptr,
            nullptr, &newSession, nullptr, MHD_OPTION_CONNECTION_TIMEOUT, 10u, MHD_OPTION_NOTIFY_COMPLETED,
            &finishSession, nullptr, MHD_OPTION_UNESCAPE_CALLBACK, &keepEscaped, nullptr,
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_ARRAY, tlsOptions, MHD_OPTION_END);
        if (s.daemon) {
            s.publicKeyHash = secure ? tls.publicKeyHash : std::string();
            debugLog(format("Listen port: %1%\n", port));
            s.port = port;
            return;
        }
    }
    // No port of an earlier run is named to peers: nothing listens there now, and with no port
    // the service has the other side serve instead.
    s.port = 0;
    // The debug log, not the terminal: the transfer falls back to another route and says so itself.
    debugLog("MHD_start_daemon failed!\n");
}

void HttpServer::stopServer()
{
    ServerState& s = state();
    std::lock_guard<std::mutex> lock(s.serverMutex);
    // The count goes down even when no port could be had, so a later start is not kept alive forever.
    if (s.startCount > 0)
        --s.startCount;
    if (!s.daemon) {
        debugLog("daemon is not running\n");
        return;
    }
    if (s.startCount >= 1) {
        debugLog("daemon is still running\n");
        return;
    }
    debugLog("Stop daemon\n");
    MHD_stop_daemon(s.daemon);
    s.daemon = nullptr;
    s.publicKeyHash.clear();
}

uint16_t HttpServer::getListenPort()
{
    ServerState& s = state();
    std::lock_guard<std::mutex> lock(s.serverMutex);
    return s.port;
}

std::string HttpServer::publicKeyHash()
{
    ServerState& s = state();
    std::lock_guard<std::mutex> lock(s.serverMutex);
    return s.publicKeyHash;
}

bool HttpServer::isRunning()
{
    ServerState& s = state();
    std::lock_guard<std::mutex> lock(s.serverMutex);
    return s.daemon != nullptr;
}

int HttpServer::startCount()
{
    ServerState& s = state();
    std::lock_guard<std::mutex> lock(s.serverMutex);
    return s.startCount;
}

void HttpServer::addSend(const std::string& url, unsigned long offset, unsigned long size,
                         const Transfer::ReadFunction& read, const Transfer::ProgressFunction& progress,
                         const std::atomic<bool>* cancel)
{
    ServedFiles::instance().addSend(url, offset, size, read, progress, cancel);
}

void HttpServer::addRecv(const std::string& url, unsigned long offset, unsigned long size,
                         const Transfer::WriteFunction& write, const Transfer::ProgressFunction& progress,
                         const std::atomic<bool>* cancel)
{
    ServedFiles::instance().addRecv(url, offset, size, write, progress, cancel);
}

void HttpServer::removeFiles(const std::list<std::string>& urls) { ServedFiles::instance().remove(urls); }

bool HttpServer::waitComplete(const std::list<std::string>& urls) { return ServedFiles::instance().waitComplete(urls); }

}  // namespace Ostrel
