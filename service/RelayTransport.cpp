#include "service/RelayTransport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "common/HttpRange.h"
#include "service/Relay.h"
#include "service/RequestLog.h"

namespace Service {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxHead = 16 * 1024;
constexpr size_t kSendPiece = 4 << 20;
constexpr size_t kStreamPiece = 1 << 20;
// Over TLS: bytes gathered from the records before one write to the file, and read from the file
// for one SSL_write (which cuts them into full records).
constexpr size_t kTlsPiece = 1 << 20;
constexpr long kTlsSendRun = 256 * 1024;

const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 507: return "Insufficient Storage";
    default: return status < 400 ? "OK" : "Error";
    }
}

int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
}

std::string unescape(const std::string& text, bool plusIsSpace)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += plusIsSpace && text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool sendAll(int socket, const char* data, size_t length, int flags = 0)
{
    while (length > 0) {
        const ssize_t n = ::send(socket, data, length, MSG_NOSIGNAL | flags);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// The connection's bytes, plain or through TLS (a blocking socket: SSL_write sends all or fails).
// With MSG_MORE, TLS records stay in the send buffer to leave with what follows.
bool sendAll(int socket, SSL* tls, const char* data, size_t length, int flags = 0)
{
    if (!tls)
        return sendAll(socket, data, length, flags);
    while (length > 0) {
        ERR_clear_error();
        const int n = SSL_write(tls, data, static_cast<int>(std::min<size_t>(length, 1 << 30)));
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return (flags & MSG_MORE) || BIO_flush(SSL_get_wbio(tls)) == 1;
}

// Full records leave the TLS layer one by one; gathered, a run of them goes out in one send.
void gatherRecords(SSL* tls)
{
    BIO* socket = SSL_get_wbio(tls);
    BIO* buffer = BIO_new(BIO_f_buffer());
    if (!buffer)
        return;
    if (BIO_set_write_buffer_size(buffer, kTlsSendRun) != 1 || BIO_up_ref(socket) != 1) {
        BIO_free(buffer);
        return;
    }
    BIO_push(buffer, socket);
    SSL_set0_wbio(tls, buffer);  // drops the session's reference to the bare socket BIO
}

// Up to `length` bytes: the count, 0 when the connection ended, failed or timed out.
size_t receiveSome(int socket, SSL* tls, char* buffer, size_t length)
{
    if (tls) {
        ERR_clear_error();
        const int n = SSL_read(tls, buffer, static_cast<int>(std::min<size_t>(length, 1 << 30)));
        return n > 0 ? static_cast<size_t>(n) : 0;
    }
    ssize_t n;
    do
        n = ::recv(socket, buffer, length, 0);
    while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Whether more bytes can be read without waiting: already decrypted or read ahead, or at the socket.
bool readable(int socket, SSL* tls)
{
    if (SSL_has_pending(tls))
        return true;
    pollfd p{socket, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

}  // namespace

// Wakes a download waiting for the sender's next bytes.
struct RelayTransport::Signal {
    std::mutex mutex;
    std::condition_variable cv;
    bool changed = false;

    void raise()
    {
        std::lock_guard<std::mutex> lock(mutex);
        changed = true;
        cv.notify_one();
    }
};

struct RelayTransport::Exchange {
    int socket = -1;
    SSL* tls = nullptr;
    Request request;
    std::string rest;  // bytes read past the headers (the start of a body)
    int status = 0;
    uint64_t received = 0;
    bool completed = false;
    Clock::time_point begin = Clock::now();
};

RelayTransport::~RelayTransport() { stop(); }

bool RelayTransport::stopping() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

void RelayTransport::take(int socket, SSL* tls, const std::string& peer)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int& mine = perAddress_[peer];
        if (stopping_ || static_cast<int>(sockets_.size()) >= limits_.maxConnections || mine >= limits_.perAddress) {
            if (mine == 0)
                perAddress_.erase(peer);
            if (tls)
                SSL_free(tls);
            ::close(socket);
            return;
        }
        ++mine;
        sockets_.insert(socket);
    }
    try {
        std::thread([this, socket, tls, peer] { serve(socket, tls, peer); }).detach();
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(mutex_);
        sockets_.erase(socket);
        if (--perAddress_[peer] == 0)
            perAddress_.erase(peer);
        if (tls)
            SSL_free(tls);
        ::close(socket);
    }
}

void RelayTransport::stop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    // Reads, writes and splices on these sockets return at once; waiting downloads are woken.
    for (int s : sockets_)
        ::shutdown(s, SHUT_RDWR);
    for (Signal* s : waiting_)
        s->raise();
    idle_.wait(lock, [this] { return sockets_.empty(); });
}

void RelayTransport::serve(int socket, SSL* tls, const std::string& peer)
{
    Exchange x;
    x.socket = socket;
    x.tls = tls;
    if (tls)
        gatherRecords(tls);
    x.request.peerAddress = peer;
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags >= 0)
        ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK);
    timeval idle{limits_.idleTimeout, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &idle, sizeof idle);

    if (readHead(x)) {
        if (x.request.method == "PUT")
            upload(x);
        else
            download(x);
    }
    if (x.status != 0) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - x.begin).count();
        RequestLog::line("relay " + peer + " " + x.request.method + " " + RequestLog::withoutSecrets(x.request.path) +
                         " " + std::to_string(x.status) + " in=" + std::to_string(x.received) + " " +
                         std::to_string(ms) + "ms" + (x.completed ? "" : " (aborted)"));
        if (completed)
            completed(x.request, x.status, std::chrono::duration<double>(Clock::now() - x.begin).count());
    }
    if (tls) {
        if (x.completed)
            SSL_shutdown(tls);  // close_notify: the answer ended here, not cut off
        SSL_free(tls);
    }
    // The answer is on its way; what the client still sends is read and dropped for a moment, so
    // that closing does not reset the connection before the client has read the answer.
    ::shutdown(socket, SHUT_WR);
    timeval brief{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &brief, sizeof brief);
    char sink[16 * 1024];
    for (int i = 0; i < 64 && ::recv(socket, sink, sizeof sink, 0) > 0; ++i) {
    }
    ::close(socket);
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.erase(socket);
    if (--perAddress_[peer] == 0)
        perAddress_.erase(peer);
    if (sockets_.empty())
        idle_.notify_all();
}

bool RelayTransport::readHead(Exchange& x)
{
    const auto deadline = Clock::now() + std::chrono::seconds(limits_.headerTimeout);
    std::string head;
    size_t end = std::string::npos;
    char buffer[4096];
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
        if (head.size() > kMaxHead) {
            answer(x, Response::empty(431));
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{x.socket, POLLIN, 0};
        // Bytes TLS has read ahead wake no poll.
        const bool held = x.tls && SSL_has_pending(x.tls);
        if (left <= 0 || (!held && ::poll(&p, 1, static_cast<int>(left)) <= 0))
            return false;
        const size_t n = receiveSome(x.socket, x.tls, buffer, sizeof buffer);
        if (n == 0)
            return false;
        head.append(buffer, n);
    }
    x.rest = head.substr(end + 4);
    head.resize(end);

    Request& r = x.request;
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t sp1 = requestLine.find(' ');
    const size_t sp2 = requestLine.rfind(' ');
    if (sp1 == std::string::npos || sp2 <= sp1 || requestLine.compare(sp2 + 1, 7, "HTTP/1.") != 0) {
        answer(x, Response::empty(400));
        return false;
    }
    r.method = requestLine.substr(0, sp1);
    const std::string target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    const size_t question = target.find('?');
    r.path = unescape(target.substr(0, question), false);
    if (question != std::string::npos) {
        const std::string query = target.substr(question + 1);
        size_t start = 0;
        while (start <= query.size()) {
            const size_t amp = std::min(query.find('&', start), query.size());
            const std::string pair = query.substr(start, amp - start);
            const size_t eq = pair.find('=');
            if (!pair.empty())
                r.query[unescape(pair.substr(0, eq), true)] =
                    eq == std::string::npos ? "" : unescape(pair.substr(eq + 1), true);
            start = amp + 1;
        }
    }
    while (lineEnd != std::string::npos) {
        const size_t next = head.find("\r\n", lineEnd + 2);
        const std::string line =
            head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        lineEnd = next;
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0 || line[0] == ' ' || line[0] == '\t') {
            answer(x, Response::empty(400));
            return false;
        }
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
        r.headers[name] = trim(line.substr(colon + 1));
    }
    if (r.method != "PUT" && r.method != "GET") {
        answer(x, Response::empty(405));
        return false;
    }
    return true;
}

void RelayTransport::upload(Exchange& x)
{
    const Request& r = x.request;
    uint64_t length = 0;
    if (!r.header("transfer-encoding").empty()) {
        answer(x, errorAnswer(501, "send the body with a Content-Length"));
        return;
    }
    if (!HttpRange::parseDecimal(r.header("content-length"), length)) {
        answer(x, errorAnswer(411, "Content-Length required"));
        return;
    }
    Response refusal;
    refusal.status = 0;
    std::unique_ptr<UploadSink> sink = relay_.openPut(r, refusal);
    if (!sink) {
        answer(x, std::move(refusal));
        return;
    }
    // The upload counts as open until its sink goes; it goes before the answer, so that whoever
    // has seen the answer also sees the upload ended (a receiver asking next is not told to stream).
    auto conclude = [this, &x, &sink] {
        Response done = sink->finish();
        sink.reset();
        answer(x, std::move(done));
    };
    std::string expect = r.header("expect");
    std::transform(expect.begin(), expect.end(), expect.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (expect == "100-continue" && x.rest.empty() && length > 0) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        if (!sendAll(x.socket, x.tls, kContinue, sizeof kContinue - 1))
            return;
    }
    const size_t early = static_cast<size_t>(std::min<uint64_t>(x.rest.size(), length));
    if (early > 0) {
        x.received = early;
        if (!sink->write(x.rest.data(), early)) {
            conclude();
            return;
        }
    }
    if (x.tls) {
        if (receiveTls(x, *sink, length))
            conclude();
        return;
    }
    // Stopping shuts the socket down, which ends the wait for the next piece.
    while (x.received < length) {
        const long n = sink->receive(x.socket, length - x.received);
        if (n < 0) {
            conclude();
            return;
        }
        if (n == 0) {
            x.status = 400;  // logged as aborted: the client stopped sending
            return;
        }
        x.received += static_cast<uint64_t>(n);
    }
    conclude();
}

// Decrypted a record at a time, stored in runs: one write to the file for every few dozen records.
// True when the body is complete or storing failed (the sink's answer then says so).
bool RelayTransport::receiveTls(Exchange& x, UploadSink& sink, uint64_t length)
{
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(kTlsPiece, length - x.received)));
    while (x.received < length) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - x.received));
        size_t filled = 0;
        do {
            const size_t n = receiveSome(x.socket, x.tls, buffer.data() + filled, want - filled);
            if (n == 0) {
                if (filled > 0 && !sink.write(buffer.data(), filled))
                    return true;
                x.received += filled;
                x.status = 400;  // logged as aborted: the client stopped sending
                return false;
            }
            filled += n;
        } while (filled < want && readable(x.socket, x.tls));
        if (!sink.write(buffer.data(), filled))
            return true;
        x.received += filled;
    }
    return true;
}

void RelayTransport::download(Exchange& x) { answer(x, relay_.get(x.request)); }

bool RelayTransport::answer(Exchange& x, Response r)
{
    addRetryAfter(r);
    x.status = r.status;
    uint64_t length = r.body.size();
    if (r.fd >= 0)
        length = r.fdLength;
    else if (r.source)
        length = r.sourceLength;
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
    if (!r.contentType.empty())
        head += "Content-Type: " + r.contentType + "\r\n";
    for (const auto& h : r.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\n";
    head += "Connection: close\r\n\r\n";
    // Held back until the body follows, so that a small answer leaves in one packet.
    const bool more = !r.body.empty() || (r.fd >= 0 && r.fdLength > 0);
    bool ok = sendAll(x.socket, x.tls, head.data(), head.size(), more ? MSG_MORE : 0);
    if (ok)
        ok = sendBody(x, r);
    if (r.fd >= 0)
        ::close(r.fd);
    x.completed = ok;
    if (r.onComplete)
        r.onComplete(ok);
    return ok;
}

bool RelayTransport::sendBody(Exchange& x, Response& r)
{
    if (r.source)
        return stream(x, r);
    if (r.fd >= 0 && x.tls)
        return sendFileTls(x, r);
    if (r.fd >= 0) {
        off_t at = static_cast<off_t>(r.fdOffset);
        uint64_t left = r.fdLength;
        while (left > 0) {
            const ssize_t n =
                ::sendfile(x.socket, r.fd, &at, static_cast<size_t>(std::min<uint64_t>(left, kSendPiece)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            left -= static_cast<uint64_t>(n);
        }
        return true;
    }
    return sendAll(x.socket, x.tls, r.body.data(), r.body.size());
}

// Without kernel TLS the file's bytes must pass through here to be encrypted: read in large
// pieces, each written as full records.
bool RelayTransport::sendFileTls(Exchange& x, Response& r)
{
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(kTlsPiece, std::max<uint64_t>(r.fdLength, 1))));
    uint64_t at = r.fdOffset;
    uint64_t left = r.fdLength;
    while (left > 0) {
        const ssize_t n = ::pread(r.fd, buffer.data(), static_cast<size_t>(std::min<uint64_t>(left, buffer.size())),
                                  static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;  // shorter than announced: the answer cannot be completed
        if (!sendAll(x.socket, x.tls, buffer.data(), static_cast<size_t>(n)))
            return false;
        at += static_cast<uint64_t>(n);
        left -= static_cast<uint64_t>(n);
    }
    return true;
}

bool RelayTransport::stream(Exchange& x, Response& r)
{
    auto signal = std::make_shared<Signal>();
    r.source->onChange([weak = std::weak_ptr<Signal>(signal)] {
        if (auto s = weak.lock())
            s->raise();
    });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
            return false;
        waiting_.insert(signal.get());
    }
    struct Leave {
        RelayTransport& self;
        Signal* signal;
        ~Leave()
        {
            std::lock_guard<std::mutex> lock(self.mutex_);
            self.waiting_.erase(signal);
        }
    } leave{*this, signal.get()};
    // Copied out rather than sent with sendfile: pages the upload has only just filled, handed on
    // as they are, cost the receiving side about 40 % more CPU per byte on loopback.
    std::vector<char> buffer(kStreamPiece);
    uint64_t sent = 0;
    while (sent < r.sourceLength) {
        {
            // Only news after this look counts; earlier wakes are answered by it.
            std::lock_guard<std::mutex> lock(signal->mutex);
            signal->changed = false;
        }
        const long n = r.source->read(sent, buffer.data(),
                                      static_cast<size_t>(std::min<uint64_t>(buffer.size(), r.sourceLength - sent)));
        if (n < 0)
            return false;  // the sender gave up: the receiver resumes from what it has
        if (n == 0) {
            if (stopping())
                return false;
            // Bytes wake this; a sender that falls silent is noticed by looking again each second.
            std::unique_lock<std::mutex> lock(signal->mutex);
            signal->cv.wait_for(lock, std::chrono::seconds(1), [&] { return signal->changed; });
            continue;
        }
        if (!sendAll(x.socket, x.tls, buffer.data(), static_cast<size_t>(n)))
            return false;
        sent += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace Service
