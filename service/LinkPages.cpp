#include "service/LinkPages.h"

#include <fcntl.h>
#include <unistd.h>

#include "common/HttpRange.h"
#include "service/LinkPage.h"
#include "service/PushHub.h"
#include "service/Relay.h"
#include "service/ZipStream.h"

namespace Service {

namespace {

// Above this the archive is not measured in advance (that writes it once with zeros) and goes out
// without a length.
constexpr uint64_t kMeasureLimit = 2ULL << 30;

Response html(int status, const std::string& body) { return Response::text(status, body, "text/html; charset=utf-8"); }

std::string attachment(const std::string& name)
{
    return "attachment; filename*=UTF-8''" + LinkPage::percentEncode(name);
}

}  // namespace

Response LinkPages::handle(const Request& request)
{
    const std::string rest = request.path.substr(std::string("/link/").size());
    const size_t slash = rest.find('/');
    const std::string token = rest.substr(0, slash);
    KeyRecord key;
    if (token.empty() || token.size() > 64 ||
        !KeyRecord::loadByColumn(ctx_.store, "link_token", token, ServiceContext::now(), key))
        return html(404, LinkPage::missing());
    const bool ready = key.usesRelay() && relay_.complete(key);
    if (slash == std::string::npos || slash + 1 == rest.size())
        return html(200, LinkPage::render(key, ready));
    const std::string tail = rest.substr(slash + 1);
    if (tail == "all.zip") {
        if (!key.usesRelay() || key.files.empty())
            return html(404, LinkPage::missing());
        return ready ? zip(key) : html(409, LinkPage::render(key, false));
    }
    std::string t, name;
    size_t index = 0;
    if (!splitTokenIndex(rest, t, index, name) || index >= key.files.size() || !key.usesRelay())
        return html(404, LinkPage::missing());
    if (!ready)
        return html(409, LinkPage::render(key, false));
    return file(request, key, index);
}

Response LinkPages::file(const Request& request, const KeyRecord& key, size_t index)
{
    const uint64_t size = key.files[index].size;
    uint64_t first = 0, last = size ? size - 1 : 0;
    bool partial = false;
    const std::string range = request.header("range");
    if (!range.empty()) {
        switch (HttpRange::parseByteRange(range, size, first, last)) {
        case HttpRange::ByteRange::Satisfiable: partial = true; break;
        case HttpRange::ByteRange::Ignored: break;
        case HttpRange::ByteRange::Unsatisfiable: {
            Response r = Response::text(416, "range not satisfiable\n");
            r.headers.push_back({"Content-Range", "bytes */" + std::to_string(size)});
            return r;
        }
        }
    }
    Response r;
    r.status = partial ? 206 : 200;
    r.contentType = "application/octet-stream";
    if (size > 0) {
        r.fd = ::open((relay_.directory(key.relayToken) + "/" + std::to_string(index)).c_str(), O_RDONLY | O_CLOEXEC);
        if (r.fd < 0)
            return Response::empty(404);
        r.fdOffset = first;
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

Response LinkPages::zip(const KeyRecord& key)
{
    std::vector<ZipStream::Entry> entries;
    for (size_t i = 0; i < key.files.size(); ++i) {
        const KeyRecord::File& f = key.files[i];
        const std::string path = LinkPage::safePath(f.name);
        if (path.empty())
            continue;
        ZipStream::Entry e;
        e.time = key.created;
        if (LinkPage::isFolderPlaceholder(f.name, f.size)) {
            const size_t slash = path.rfind('/');
            if (slash == std::string::npos)
                continue;
            e.folder = true;
            e.path = path.substr(0, slash);
        } else {
            e.path = path;
            e.size = f.size;
            e.source = relay_.directory(key.relayToken) + "/" + std::to_string(i);
        }
        entries.push_back(std::move(e));
    }
    auto producer = std::make_shared<Response::Producer>();
    if (key.totalSize() <= kMeasureLimit)
        producer->lengthKnown = ZipStream::measure(entries, producer->length);
    auto stream = std::make_shared<ZipStream>(std::move(entries));
    producer->produce = [stream](char* buffer, size_t max) { return stream->read(buffer, max); };
    Response r;
    r.contentType = "application/zip";
    r.producer = producer;
    r.headers.push_back({"Content-Disposition", attachment("trovanti-" + key.key + ".zip")});
    countWhenComplete(r, key);
    return r;
}

void LinkPages::countWhenComplete(Response& r, const KeyRecord& key)
{
    ServiceContext& ctx = ctx_;
    PushHub& push = push_;
    const std::string k = key.key, owner = key.owner;
    r.onComplete = [&ctx, &push, k, owner](bool completed) {
        if (!completed)
            return;
        ctx.store.exec("UPDATE keys SET downloads=downloads+1 WHERE key=?", {k});
        push.post(owner, k, "peer_recv_completed", "web");
    };
}

}  // namespace Service
