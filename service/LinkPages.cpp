/*
 * Serves the /link/ URLs. handle routes each request, adds privacy headers to every answer, and
 * drops the completion hook for HEAD. route turns the token into a live key (410 when the token is
 * still on record but expired, 404 otherwise) and works out the key's Status from the devices
 * table and the relay. It then answers with the page, a single relayed file chosen by index, or a
 * ZIP of all files streamed on demand. Both file answers honour a single byte range.
 * countWhenComplete adds one to the key's downloads and notifies the owner once a full transfer
 * finishes. The ZIP's CRCs are computed once per relay token and cached under checksumMutex_.
 */
#include "service/LinkPages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include <openssl/evp.h>

#include "common/HttpRange.h"
#include "service/LinkPage.h"
#include "service/PushHub.h"
#include "service/Relay.h"
#include "service/ZipStream.h"

namespace Service {

namespace {

// 32 hex digits of SHA-256.
std::string digest(const std::string& text)
{
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), sum, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Only the first 16 bytes of the digest are used, which gives 32 hex digits.
    for (unsigned int i = 0; i < 16 && i < length; ++i) {
        out += hex[sum[i] >> 4];
        out += hex[sum[i] & 15];
    }
    return out;
}

Response html(int status, const std::string& body) { return Response::text(status, body, "text/html; charset=utf-8"); }

std::string attachment(const std::string& name)
{
    // For "a b.txt" this gives filename="a b.txt"; filename*=UTF-8''a%20b.txt. Clients that read
    // filename* get the exact UTF-8 name.
    return "attachment; filename=\"" + LinkPage::asciiFallback(name) + "\"; filename*=UTF-8''" +
           LinkPage::percentEncode(name);
}

// A link's URLs are its secret: kept out of search indexes, caches and the Referer of pages it
// leads to.
void keepPrivate(Response& r)
{
    r.headers.push_back({"X-Robots-Tag", "noindex, nofollow"});
    r.headers.push_back({"Cache-Control", "private, no-store"});
    r.headers.push_back({"Referrer-Policy", "no-referrer"});
}

// The single byte range a request asks for, held against `size`: false with a 416 answer in `refusal`.
bool byteRange(const Request& request, uint64_t size, uint64_t& first, uint64_t& last, bool& partial, Response& refusal)
{
    // The default is the whole resource. An Ignored range header is answered as if it were absent,
    // so the whole body is sent with status 200.
    first = 0;
    last = size ? size - 1 : 0;
    partial = false;
    const std::string range = request.header("range");
    if (range.empty())
        return true;
    switch (HttpRange::parseByteRange(range, size, first, last)) {
    case HttpRange::ByteRange::Satisfiable: partial = true; return true;
    case HttpRange::ByteRange::Ignored:
        first = 0;
        last = size ? size - 1 : 0;
        return true;
    case HttpRange::ByteRange::Unsatisfiable: break;
    }
    refusal = Response::text(416, "range not satisfiable\n");
    refusal.headers.push_back({"Content-Range", "bytes */" + std::to_string(size)});
    return false;
}

}  // namespace

Response LinkPages::handle(const Request& request)
{
    // keepPrivate runs on every answer, error pages included, because each URL here contains the
    // token.
    Response r = route(request);
    keepPrivate(r);
    // HEAD answers with the headers GET would have; nothing was downloaded.
    if (request.method == "HEAD")
        r.onComplete = nullptr;
    return r;
}

LinkPage::Status LinkPages::status(const KeyRecord& key) const
{
    LinkPage::Status s;
    // The sender's device_name is preferred when it is not empty; otherwise profile_name is used.
    const auto rows = ctx_.store.query(
        "SELECT COALESCE(NULLIF(device_name, ''), profile_name) FROM devices WHERE device_id=?", {key.owner});
    if (!rows.empty())
        s.sender = rows[0][0].str();
    // Keys that do not use the relay keep the kind Direct and a stored count of 0.
    if (!key.usesRelay())
        return s;
    if (relay_.complete(key)) {
        s.kind = LinkPage::Status::Ready;
        s.stored = key.totalSize();
        return s;
    }
    // Each file's stored bytes are capped at its declared size, so the total never exceeds
    // totalSize.
    for (size_t i = 0; i < key.files.size(); ++i)
        s.stored += std::min(relay_.storedSize(key, i), key.files[i].size);
    // A hybrid key is counted as received once its direct route delivered the files; the relayed
    // copy was then left incomplete on purpose.
    if (key.mode == "hybrid" && key.downloads > 0)
        s.kind = LinkPage::Status::Delivered;
    else if (!relay_.uploading(key) && (relay_.senderGaveUp(key) || relay_.abandoned(key)))
        s.kind = LinkPage::Status::Stopped;
    else
        s.kind = LinkPage::Status::Uploading;
    return s;
}

Response LinkPages::route(const Request& request)
{
    // The request path is expected to start with "/link/". The token is everything up to the next
    // '/'.
    const std::string rest = request.path.substr(std::string("/link/").size());
    const size_t slash = rest.find('/');
    const std::string token = rest.substr(0, slash);
    KeyRecord key;
    // Empty tokens and tokens over 64 characters are turned away before the store is queried.
    if (token.empty() || token.size() > 64 ||
        !KeyRecord::loadByColumn(ctx_.store, "link_token", token, ServiceContext::now(), key)) {
        // A key past its time may still be on record until it is swept: that link has expired.
        if (!token.empty() && token.size() <= 64 &&
            !ctx_.store.query("SELECT 1 FROM keys WHERE link_token=?", {token}).empty())
            return html(410, LinkPage::expired());
        return html(404, LinkPage::missing());
    }
    const LinkPage::Status state = status(key);
    const bool ready = state.kind == LinkPage::Status::Ready;
    // Both "/link/T" and "/link/T/" get the page.
    if (slash == std::string::npos || slash + 1 == rest.size())
        return html(200, LinkPage::render(key, state));
    const std::string tail = rest.substr(slash + 1);
    if (tail == "all.zip") {
        if (!key.usesRelay() || key.files.empty())
            return html(404, LinkPage::missing());
        // A key that is not ready gets 409 together with the page, so a browser still shows the
        // progress.
        return ready ? zip(request, key) : html(409, LinkPage::render(key, state));
    }
    std::string t, name;
    size_t index = 0;
    // The index must fall within the key's files, and only relayed keys serve single files.
    if (!splitTokenIndex(rest, t, index, name) || index >= key.files.size() || !key.usesRelay())
        return html(404, LinkPage::missing());
    if (!ready)
        return html(409, LinkPage::render(key, state));
    return file(request, key, index);
}

// The bytes are read from the file named by the index inside the key's relay directory. A
// zero-size file opens nothing. Only a full, non-ranged download is counted.
Response LinkPages::file(const Request& request, const KeyRecord& key, size_t index)
{
    const uint64_t size = key.files[index].size;
    uint64_t first = 0, last = 0;
    bool partial = false;
    Response refusal;
    if (!byteRange(request, size, first, last, partial, refusal))
        return refusal;
    Response r;
    r.status = partial ? 206 : 200;
    r.contentType = "application/octet-stream";
    if (size > 0) {
        r.fd = ::open((relay_.directory(key.relayToken) + "/" + std::to_string(index)).c_str(), O_RDONLY | O_CLOEXEC);
        if (r.fd < 0)
            return Response::empty(404);
        r.fdOffset = first;
        // For "bytes=100-199", first is 100, last is 199, and 100 bytes are sent.
        r.fdLength = last - first + 1;
    }
    r.headers.push_back({"Accept-Ranges", "bytes"});
    if (partial)
        r.headers.push_back({"Content-Range", HttpRange::formatByteRange(first, last, size)});
    r.headers.push_back({"Content-Disposition", attachment(LinkPage::baseName(key.files[index].name))});
    if (!partial)
        countWhenComplete(r, key);
    return r;
}

// A cached entry is used only if it has one sum per file. Computing outside the lock lets two
// requests both compute the same sums. Any failed checksum returns an empty vector, which zip
// answers with 500.
std::vector<uint32_t> LinkPages::checksums(const KeyRecord& key)
{
    {
        std::lock_guard<std::mutex> lock(checksumMutex_);
        auto it = checksums_.find(key.relayToken);
        if (it != checksums_.end() && it->second.size() == key.files.size())
            return it->second;
    }
    // Complete relayed files are never written again, so their sums hold for the key's life.
    std::vector<uint32_t> sums(key.files.size(), 0);
    for (size_t i = 0; i < key.files.size(); ++i)
        if (!ZipStream::checksum(relay_.directory(key.relayToken) + "/" + std::to_string(i), key.files[i].size,
                                 sums[i]))
            return {};
    std::lock_guard<std::mutex> lock(checksumMutex_);
    // Past 256 keys the whole cache is dropped at once.
    if (checksums_.size() > 256)
        checksums_.clear();
    checksums_[key.relayToken] = sums;
    return sums;
}

Response LinkPages::zip(const Request& request, const KeyRecord& key)
{
    // Made here, on a worker: the sums take a read of every file; the connection's thread then only
    // copies headers and file bytes.
    const std::vector<uint32_t> sums = checksums(key);
    if (sums.size() != key.files.size())
        return Response::empty(500);
    std::vector<ZipStream::Entry> entries;
    for (size_t i = 0; i < key.files.size(); ++i) {
        const KeyRecord::File& f = key.files[i];
        const std::string path = LinkPage::safePath(f.name);
        if (path.empty())
            continue;
        ZipStream::Entry e;
        // When the sender gave no modification time, the key's creation time is used.
        e.time = f.time > 0 ? f.time : key.created;
        // A placeholder becomes a folder entry for its parent folder. A top-level ".empty" has no
        // parent, so it is skipped.
        if (LinkPage::isFolderPlaceholder(f.name, f.size)) {
            const size_t slash = path.rfind('/');
            if (slash == std::string::npos)
                continue;
            e.folder = true;
            e.path = path.substr(0, slash);
        } else {
            e.path = path;
            e.size = f.size;
            e.crc = sums[i];
            e.source = relay_.directory(key.relayToken) + "/" + std::to_string(i);
        }
        entries.push_back(std::move(e));
    }
    auto stream = std::make_shared<ZipStream>(entries);
    const uint64_t length = stream->length();
    // The archive's bytes follow from the key's files alone; the tag lets a resumed download check
    // it continues the same archive.
    const std::string etag =
        "\"" + digest(key.relayToken + ":" + std::to_string(key.created) + ":" + std::to_string(length)) + "\"";
    uint64_t first = 0, last = 0;
    bool partial = false;
    Response refusal;
    const std::string ifRange = request.header("if-range");
    // The range is honoured only when no If-Range was sent or when it matches this archive's tag.
    if ((ifRange.empty() || ifRange == etag) && !byteRange(request, length, first, last, partial, refusal))
        return refusal;
    auto producer = std::make_shared<Response::Producer>();
    producer->lengthKnown = true;
    producer->length = last - first + 1;
    auto position = std::make_shared<uint64_t>(first);
    const uint64_t end = last + 1;
    // The shared position moves forward by each read, until `end` is reached and 0 ends the body.
    // A zero or negative result from read is passed on unchanged.
    producer->produce = [stream, position, end](char* buffer, size_t max) -> long {
        if (*position >= end)
            return 0;
        const long n = stream->read(*position, buffer, static_cast<size_t>(std::min<uint64_t>(max, end - *position)));
        if (n > 0)
            *position += static_cast<uint64_t>(n);
        return n;
    };
    Response r;
    r.status = partial ? 206 : 200;
    r.contentType = "application/zip";
    r.producer = producer;
    r.headers.push_back({"Accept-Ranges", "bytes"});
    r.headers.push_back({"ETag", etag});
    if (partial)
        r.headers.push_back({"Content-Range", HttpRange::formatByteRange(first, last, length)});
    r.headers.push_back({"Content-Disposition", attachment("trovanti-" + key.key + ".zip")});
    // A resumed download ends with its last piece; that piece completes it.
    if (!partial || last + 1 == length)
        countWhenComplete(r, key);
    return r;
}

void LinkPages::countWhenComplete(Response& r, const KeyRecord& key)
{
    ServiceContext& ctx = ctx_;
    PushHub& push = push_;
    const std::string k = key.key, owner = key.owner;
    // The update and the push run only when the transfer finished; the push goes to the owner with
    // the event "peer_recv_completed" and the source "web".
    r.onComplete = [&ctx, &push, k, owner](bool completed) {
        if (!completed)
            return;
        ctx.store.exec("UPDATE keys SET downloads=downloads+1 WHERE key=?", {k});
        push.post(owner, k, "peer_recv_completed", "web");
    };
}

}  // namespace Service
