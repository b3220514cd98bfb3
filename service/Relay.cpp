/*
 * Relays a key's files from a sender to receivers. The sender uploads each file by index with a
 * PUT that writes through a RelaySink, and receivers download it with GET, even while it is still
 * arriving. Files sit under a directory named by the digest of the relay token. Per-token
 * RelayActivity objects, shared with sinks and streams, hold open-upload counts, last activity and
 * end state. When the store is shared, upload events are announced on a database channel tagged
 * with this process's random instance id, and heard applies other instances' announcements to the
 * same activity objects.
 */
#include "service/Relay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sstream>

#include "common/HttpRange.h"
#include "service/Crypto.h"
#include "service/PushHub.h"
#include "service/RelayStream.h"

namespace Service {

namespace {

// Accepts only 1 to 64 hex digits, so a token can carry no slash or dot into a path or an
// announcement.
bool cleanToken(const std::string& token)
{
    if (token.empty() || token.size() > 64)
        return false;
    for (char ch : token)
        if (!std::isxdigit(static_cast<unsigned char>(ch)))
            return false;
    return true;
}

// Receives one file's bytes at the offset the Content-Range named.
class RelaySink : public UploadSink {
public:
    RelaySink(int fd, size_t index, uint64_t offset, uint64_t limit, const Relay& relay,
              std::shared_ptr<RelayActivity> activity, std::string relayToken)
        : fd_(fd),
          index_(index),
          position_(offset),
          limit_(limit),
          relay_(relay),
          activity_(std::move(activity)),
          relayToken_(std::move(relayToken))
    {
        // Counting the open upload and announcing "o" makes this instance and others treat the
        // upload as live before any byte arrives. announcedAt_ starts at the offset, so only bytes
        // stored after it are announced.
        ++activity_->open;
        activity_->last = ServiceContext::now();
        relay_.notifyChanged();  // receivers held until an upload starts may go
        relay_.announce(relayToken_, "o");
        announcedAt_ = position_;
    }
    ~RelaySink() override
    {
        if (fd_ >= 0)
            ::close(fd_);
        for (int end : pipe_)
            if (end >= 0)
                ::close(end);
        // Runs however the upload ends. The last activity time and the open count are updated
        // before uploadClosed re-measures the files and waiters are woken. A final "p" goes out if
        // bytes came since the last announcement, ahead of "c", so remote receivers see the last
        // size first.
        activity_->last = ServiceContext::now();
        --activity_->open;
        relay_.uploadClosed(relayToken_);
        activity_->notify();
        relay_.notifyChanged();
        if (position_ != announcedAt_)
            relay_.announce(relayToken_, "p " + std::to_string(index_) + " " + std::to_string(position_));
        relay_.announce(relayToken_, "c");
    }
    bool write(const char* data, size_t length) override
    {
        activity_->last = ServiceContext::now();
        // Bytes past the file's announced size are refused with 413 before any is written.
        if (position_ + length > limit_) {
            failure_ = 413;
            return false;
        }
        while (length > 0) {
            // pwrite at the tracked position lets a resumed upload write from its Content-Range
            // offset without seeking; a short write loops for the rest.
            const ssize_t n = ::pwrite(fd_, data, length, static_cast<off_t>(position_));
            if (n <= 0) {
                failure_ = 507;
                return false;
            }
            data += n;
            length -= static_cast<size_t>(n);
            position_ += static_cast<uint64_t>(n);
        }
        activity_->notify(index_, position_);  // receivers streaming this file take the new bytes
        progressed();
        return true;
    }
    // The bytes go from the socket to the file through a pipe, never through this process's memory.
    // The pipe is empty between calls, so taking from the socket cannot wait for room in it.
    long receive(int socket, uint64_t length) override
    {
        // Falls back to the base class's receive once splicing was given up or no pipe could be
        // made.
        if (noSplice_ || (pipe_[0] < 0 && !openPipe()))
            return UploadSink::receive(socket, length);
        if (position_ + length > limit_) {
            failure_ = 413;
            return -1;
        }
        ssize_t in;
        // Takes at most kPipeBytes per call and retries only on EINTR. Any other failure, or the
        // end of the stream, returns 0.
        do
            in = ::splice(socket, nullptr, pipe_[1], nullptr,
                          static_cast<size_t>(std::min<uint64_t>(length, kPipeBytes)), SPLICE_F_MOVE | SPLICE_F_MORE);
        while (in < 0 && errno == EINTR);
        if (in <= 0)
            return 0;
        activity_->last = ServiceContext::now();
        // held_ records what now sits in the pipe, so store moves exactly that much into the file.
        held_ = static_cast<size_t>(in);
        return store() ? in : -1;
    }
    Response finish() override
    {
        // A failure recorded by write, receive or store is answered here: 413 for an overrun, 507
        // otherwise, and the destructor closes the file.
        if (failure_)
            return errorAnswer(failure_, failure_ == 413 ? "more bytes than announced" : "storage failed");
        ::close(fd_);
        // Marking the descriptor closed keeps the destructor from closing it again.
        fd_ = -1;
        relay_.notifyChanged();
        return Response::text(200, " ");
    }

private:
    static constexpr size_t kPipeBytes = 1 << 20;
    static constexpr uint64_t kAnnounceBytes = 1 << 20;

    // Moves what the pipe holds into the file.
    bool store()
    {
        while (held_ > 0) {
            // splice advances its own copy of the offset, so position_ is advanced separately by
            // what was moved.
            loff_t at = static_cast<loff_t>(position_);
            const ssize_t out = ::splice(pipe_[0], nullptr, fd_, &at, held_, SPLICE_F_MOVE);
            if (out < 0 && errno == EINTR)
                continue;
            if (out < 0 && errno == EINVAL)  // a file system that cannot splice
                return drainPipe();
            if (out <= 0) {
                failure_ = 507;
                return false;
            }
            held_ -= static_cast<size_t>(out);
            position_ += static_cast<uint64_t>(out);
        }
        activity_->notify(index_, position_);
        progressed();
        return true;
    }

    // Receivers on other instances follow by announcements, in batches: one per piece would cost a
    // database round trip for every few kilobytes.
    void progressed()
    {
        const auto now = std::chrono::steady_clock::now();
        // An announcement goes out when the file is complete, when 1 MiB more has been stored, or
        // when 200 ms have passed since the last one. With 64 KiB pieces arriving quickly, every
        // 16th piece is announced.
        if (position_ < limit_ && position_ - announcedAt_ < kAnnounceBytes &&
            now - announcedTime_ < std::chrono::milliseconds(200))
            return;
        announcedAt_ = position_;
        announcedTime_ = now;
        relay_.announce(relayToken_, "p " + std::to_string(index_) + " " + std::to_string(position_));
    }

    bool openPipe()
    {
        if (::pipe2(pipe_, O_CLOEXEC) != 0) {
            pipe_[0] = pipe_[1] = -1;
            noSplice_ = true;
            return false;
        }
        ::fcntl(pipe_[1], F_SETPIPE_SZ, static_cast<int>(kPipeBytes));  // fewer, larger moves; the default works too
        return true;
    }
    // Writes what the pipe holds the ordinary way; later pieces skip the pipe.
    bool drainPipe()
    {
        // noSplice_ is set first, so later receive calls skip the pipe. The bytes already in the
        // pipe go through write, which checks the limit and notifies receivers.
        noSplice_ = true;
        char buffer[64 * 1024];
        while (held_ > 0) {
            const ssize_t n = ::read(pipe_[0], buffer, std::min(held_, sizeof buffer));
            if (n <= 0 || !write(buffer, static_cast<size_t>(n))) {
                if (!failure_)
                    failure_ = 507;
                return false;
            }
            held_ -= static_cast<size_t>(n);
        }
        return true;
    }

    int fd_;
    // Both ends are -1 until openPipe succeeds; the destructor closes whichever ends are open.
    int pipe_[2] = {-1, -1};
    bool noSplice_ = false;
    size_t held_ = 0;  // bytes taken from the socket, still in the pipe
    size_t index_;
    uint64_t position_;
    uint64_t limit_;
    const Relay& relay_;
    std::shared_ptr<RelayActivity> activity_;
    std::string relayToken_;
    // 0 while all goes well, else the HTTP status that finish answers with.
    int failure_ = 0;
    uint64_t announcedAt_ = 0;
    std::chrono::steady_clock::time_point announcedTime_{};
};

}  // namespace

bool splitTokenIndex(const std::string& rest, std::string& token, size_t& index, std::string& tail)
{
    // Splits "token/index[/tail]": "ab12/3/x" gives token ab12, index 3 and tail x. A missing
    // slash, a token that is not clean hex, or an index above 1000000 fails.
    const size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return false;
    token = rest.substr(0, slash);
    const size_t end = rest.find('/', slash + 1);
    const std::string number = rest.substr(slash + 1, end == std::string::npos ? std::string::npos : end - slash - 1);
    uint64_t value = 0;
    if (!cleanToken(token) || !HttpRange::parseDecimal(number, value) || value > 1000000)
        return false;
    index = static_cast<size_t>(value);
    tail = end == std::string::npos ? "" : rest.substr(end + 1);
    return true;
}

namespace {
const char* const kChannel = "trovanti_relay";
}  // namespace

// instance_ is random per process, so heard can skip announcements that carry its own id.
Relay::Relay(ServiceContext& context, PushHub& push) : ctx_(context), push_(push), instance_(Crypto::randomHex(8)) {}

void Relay::attach()
{
    ctx_.store.listen(kChannel, [this](const std::string& payload) { heard(payload); });
}

void Relay::announce(const std::string& relayToken, const std::string& event) const
{
    // A store that is not shared has no other instances to tell.
    if (ctx_.store.shared())
        ctx_.store.notify(kChannel, instance_ + " " + relayToken + " " + event);
}

// An upload counts as open while a local sink exists, or while a remote one announced within the
// last kRemoteQuiet milliseconds.
bool Relay::openAnywhere(const RelayActivity& a) { return a.open > 0 || a.remoteUntil > ServiceContext::nowMillis(); }

void Relay::heard(const std::string& payload)
{
    if (payload.empty()) {
        // Announcements may have been missed: whoever waits looks at the files again.
        std::vector<std::shared_ptr<RelayActivity>> all;
        {
            std::lock_guard<std::mutex> lock(activityMutex_);
            for (const auto& a : activity_)
                all.push_back(a.second);
        }
        for (const auto& a : all)
            a->notify();
        notifyChanged();
        return;
    }
    std::istringstream in(payload);
    std::string from, token, kind;
    in >> from >> token >> kind;
    // This instance's own announcements are skipped, and a malformed token is dropped before it
    // can create activity.
    if (from == instance_ || !cleanToken(token))
        return;
    // An upload elsewhere that announces nothing for this long has stopped (its instance died).
    constexpr int64_t kRemoteQuiet = 10000;
    // "x" means the files were removed elsewhere. The local activity is dropped and marked
    // cancelled and ended, so streams break off; an unknown token is ignored rather than created.
    if (kind == "x") {
        std::shared_ptr<RelayActivity> gone;
        {
            std::lock_guard<std::mutex> lock(activityMutex_);
            auto it = activity_.find(token);
            if (it == activity_.end())
                return;
            gone = it->second;
            activity_.erase(it);
        }
        gone->endState = 1;
        gone->ended = true;
        gone->notify();
        notifyChanged();
        return;
    }
    // Every other kind creates the activity if needed and counts as sender activity now.
    const std::shared_ptr<RelayActivity> a = activity(token);
    a->last = ServiceContext::now();
    if (kind == "o") {
        a->remoteUntil = ServiceContext::nowMillis() + kRemoteQuiet;
    } else if (kind == "p") {
        // A "p" line reads "p index bytes"; a malformed tail yields 0 and 0.
        size_t index = 0;
        uint64_t stored = 0;
        in >> index >> stored;
        a->remoteUntil = ServiceContext::nowMillis() + kRemoteQuiet;
        a->notify(index, stored);
    } else if (kind == "c") {
        // "c" ends the remote upload at once, instead of waiting for kRemoteQuiet to pass, and
        // re-measures the files here.
        a->remoteUntil = 0;
        uploadClosed(token);
        a->notify();
    } else if (kind == "e") {
        std::string state;
        in >> state;
        // "e" carries cancel, fail or another word, which clears the end state. The "e transfer"
        // that senderEnded sends for an empty state sets code 0 and ended to false.
        a->endState = state == "cancel" ? 1 : state == "fail" ? 2 : 0;
        a->ended = a->endState != 0;
        a->notify();
    } else if (kind != "s") {
        return;
    }
    notifyChanged();
}

std::string Relay::directory(const std::string& relayToken) const
{
    // Named by a digest: a listing of the folder hands out no read URL.
    return ctx_.options.relayDir + "/" + Credentials::digest(relayToken);
}

uint64_t Relay::storedSize(const KeyRecord& key, size_t index) const
{
    // A missing file counts as 0 bytes, so a file the sender never began reads as empty.
    struct stat st {};
    if (::stat((directory(key.relayToken) + "/" + std::to_string(index)).c_str(), &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool Relay::complete(const KeyRecord& key) const
{
    // Files announced as 0 bytes count as complete without any file on disk.
    for (size_t i = 0; i < key.files.size(); ++i)
        if (key.files[i].size > 0 && storedSize(key, i) < key.files[i].size)
            return false;
    return true;
}

void Relay::removeFiles(const std::string& relayToken) const
{
    // The token becomes part of a path given to remove_all, so only a clean token is accepted.
    if (!cleanToken(relayToken))
        return;
    std::shared_ptr<RelayActivity> gone;
    {
        std::lock_guard<std::mutex> lock(activityMutex_);
        auto it = activity_.find(relayToken);
        if (it != activity_.end()) {
            gone = it->second;
            activity_.erase(it);
        }
    }
    if (gone) {
        gone->ended = true;  // answers still streaming these files break off
        gone->notify();
    }
    // Other instances that hear "x" drop and end their activity too.
    announce(relayToken, "x");
    std::error_code ec;
    std::filesystem::remove_all(directory(relayToken), ec);
    ctx_.store.exec("DELETE FROM relay_writers WHERE relay_token=?", {relayToken});
    ctx_.store.exec("DELETE FROM relay_readers WHERE relay_token=?", {relayToken});
}

bool Relay::uploading(const KeyRecord& key) const { return openAnywhere(*activity(key.relayToken)); }

bool Relay::senderGaveUp(const KeyRecord& key) const { return activity(key.relayToken)->ended; }

void Relay::senderEnded(const KeyRecord& key, const std::string& state) const
{
    const std::shared_ptr<RelayActivity> a = activity(key.relayToken);
    const int code = state == "cancel" ? 1 : state == "fail" ? 2 : 0;
    // exchange tells whether the state changed, so a repeated report is not announced again; heard
    // maps the word back to the same code.
    const bool changed = a->endState.exchange(code) != code;
    a->ended = code != 0;
    a->notify();
    if (changed)
        announce(key.relayToken, "e " + (state.empty() ? std::string("transfer") : state));
}

std::string Relay::senderEndState(const KeyRecord& key) const
{
    const int code = activity(key.relayToken)->endState;
    return code == 1 ? "cancel" : code == 2 ? "fail" : "";
}

int Relay::admit(const LiveKeys::Holder& who, uint64_t bytes, const std::string& replacing, std::string& why) const
{
    uint64_t byUser = 0, byAddress = 0;
    const uint64_t byOwner = live_.announcedBy(who, replacing, byUser, byAddress);
    // Checking bytes > quota first lets held > quota - bytes stand for held + bytes > quota
    // without overflow; a quota of 0 means no limit. With quota 100, held 70 and bytes 40, 70 >
    // 60, so the upload is over.
    auto over = [bytes](uint64_t quota, uint64_t held) { return quota > 0 && (bytes > quota || held > quota - bytes); };
    if (over(ctx_.options.uploadQuota, byOwner)) {
        why = "over the upload quota of " + std::to_string(ctx_.options.uploadQuota) + " bytes";
        return 507;
    }
    if (!who.user.empty() && over(ctx_.options.userQuota, byUser)) {
        why = "over the user's upload quota of " + std::to_string(ctx_.options.userQuota) + " bytes";
        return 507;
    }
    if (!who.address.empty() && over(ctx_.options.addressQuota, byAddress)) {
        why = "over the address's upload quota of " + std::to_string(ctx_.options.addressQuota) + " bytes";
        return 507;
    }
    struct statvfs fs {};
    std::error_code ec;
    std::filesystem::create_directories(ctx_.options.relayDir, ec);
    if (::statvfs((ctx_.options.relayDir).c_str(), &fs) != 0) {
        why = "cannot measure the free space";
        return 507;
    }
    // Free space is the blocks available to unprivileged users times the fragment size.
    const uint64_t free = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    auto fits = [&] {
        // needed >= bytes rejects a sum that wrapped around. The space live_ reports as reserved
        // and the configured reserve must fit beside the new bytes.
        const uint64_t needed = bytes + live_.reserved(replacing) + ctx_.options.storageReserve;
        return needed >= bytes && needed <= free;
    };
    if (!fits()) {
        releaseAbandoned();  // space promised to uploads that never came is free again
        if (!fits()) {
            why = "not enough free space for " + std::to_string(bytes) + " bytes";
            return 507;
        }
    }
    return 0;
}

void Relay::loadLiveKeys() const
{
    // Rebuilds live_ from keys that have not expired and are not in link_sharing mode. Only relay
    // keys get a token and file sizes, and their stored sizes are measured from disk.
    const int64_t now = ServiceContext::now();
    for (const Row& r : ctx_.store.query("SELECT key FROM keys WHERE expires>? AND mode!='link_sharing'", {now})) {
        KeyRecord k;
        if (!KeyRecord::loadLive(ctx_.store, r[0].str(), now, k))
            continue;
        LiveKeys::Entry e;
        e.owner = k.owner;
        e.created = k.created;
        if (k.usesRelay()) {
            e.relayToken = k.relayToken;
            for (const auto& f : k.files)
                e.sizes.push_back(f.size);
        }
        live_.put(k.key, e);
        if (k.usesRelay())
            live_.refresh(k.relayToken, [this, &k](size_t i) { return storedSize(k, i); });
    }
}

void Relay::releaseAbandoned() const
{
    const int64_t now = ServiceContext::now();
    for (const auto& r : live_.reserving()) {
        const std::shared_ptr<RelayActivity> a = activity(r.first);
        if (openAnywhere(*a))
            continue;
        // A reservation is released only when no upload is open anywhere and the latest of last
        // activity, reservation time and process start is abandonTimeout old. With timeout 600,
        // times 1000, 900 and 500, and now 1700: 1700 - 1000 = 700 >= 600, so it is released.
        if (now - std::max({a->last.load(), r.second, started_}) >= ctx_.options.abandonTimeout)
            live_.release(r.first);
    }
}

void Relay::uploadClosed(const std::string& relayToken) const
{
    const std::string dir = directory(relayToken);
    // Re-measures each file of the token on disk, as storedSize does, but working from the token
    // alone.
    live_.refresh(relayToken, [&dir](size_t i) -> uint64_t {
        struct stat st {};
        if (::stat((dir + "/" + std::to_string(i)).c_str(), &st) != 0)
            return 0;
        return static_cast<uint64_t>(st.st_size);
    });
}

std::string Relay::writeToken(const KeyRecord& key) const
{
    // Derived with the service's key rather than stored, so the database holds no write secret.
    return ctx_.credentials.derive("relay-write", key.relayToken);
}

bool Relay::writeTokenOk(const KeyRecord& key, const std::string& candidate) const
{
    if (Crypto::constantTimeEquals(candidate, writeToken(key)))
        return true;
    // A key made by an earlier version keeps the digest of its stored write secret.
    const auto rows = ctx_.store.query("SELECT write_token FROM relay_writers WHERE relay_token=?", {key.relayToken});
    // The row holds only a digest, so the candidate is digested before comparing; with no row the
    // check fails.
    return !rows.empty() && Crypto::constantTimeEquals(rows[0][0].str(), Credentials::digest(candidate));
}

std::string Relay::readToken(const KeyRecord& key, const std::string& deviceId) const
{
    // Derived, and kept only as a digest, like the write secret.
    const std::string token = ctx_.credentials.derive("relay-read", key.relayToken + "/" + deviceId);
    const std::string digest = Credentials::digest(token);
    // INSERT OR IGNORE keeps an existing row and its fetched flag, so handing out the read URL
    // again does not reset fetched.
    ctx_.store.exec("INSERT OR IGNORE INTO relay_readers(relay_token, device_id, read_token, fetched) VALUES(?,?,?,0)",
                    {key.relayToken, deviceId, digest});
    // A row of an earlier version holds the digest of a random secret: this one replaces it.
    ctx_.store.exec("UPDATE relay_readers SET read_token=? WHERE relay_token=? AND device_id=? AND read_token<>?",
                    {digest, key.relayToken, deviceId, digest});
    return token;
}

bool Relay::fetchedBy(const KeyRecord& key, const std::string& deviceId) const
{
    // True once a download with this device's read token ran to completion.
    return !ctx_.store
                .query("SELECT 1 FROM relay_readers WHERE relay_token=? AND device_id=? AND fetched=1",
                       {key.relayToken, deviceId})
                .empty();
}

std::shared_ptr<RelayActivity> Relay::activity(const std::string& relayToken) const
{
    std::lock_guard<std::mutex> lock(activityMutex_);
    // operator[] inserts an empty slot for a new token, which is filled here. Every caller then
    // gets the same shared object for that token until removeFiles or an "x" drops it.
    std::shared_ptr<RelayActivity>& a = activity_[relayToken];
    if (!a)
        a = std::make_shared<RelayActivity>();
    return a;
}

int64_t Relay::lastActivity(const KeyRecord& key, const RelayActivity& a) const
{
    // A key made before this process started counts from the start: its sender may come back.
    return std::max({a.last.load(), key.created, started_});
}

void Relay::senderSeen(const KeyRecord& key) const
{
    const std::shared_ptr<RelayActivity> a = activity(key.relayToken);
    // Only the first call within a given second announces, because exchange returns the previously
    // stored second.
    const int64_t now = ServiceContext::now();
    // Other instances judge whether the sender abandoned the upload by this, to the second.
    if (a->last.exchange(now) != now)
        announce(key.relayToken, "s");
}

bool Relay::abandoned(const KeyRecord& key) const
{
    const std::shared_ptr<RelayActivity> a = activity(key.relayToken);
    // An open upload or a complete set of files is never abandoned, however old its activity.
    if (openAnywhere(*a) || complete(key))
        return false;
    return ServiceContext::now() - lastActivity(key, *a) >= ctx_.options.abandonTimeout;
}

std::chrono::steady_clock::time_point Relay::abandonDeadline(const KeyRecord& key) const
{
    const std::shared_ptr<RelayActivity> a = activity(key.relayToken);
    const int64_t left = lastActivity(key, *a) + ctx_.options.abandonTimeout - ServiceContext::now();
    // The deadline is at least one second ahead, so a waiter never gets one that has already
    // passed.
    return std::chrono::steady_clock::now() + std::chrono::seconds(std::max<int64_t>(left, 1));
}

std::unique_ptr<UploadSink> Relay::openPut(const Request& request, Response& refusal)
{
    std::string token, tail;
    size_t index = 0;
    KeyRecord key;
    // The path after /relay/v1/ must be exactly token/index of a live relay key with more than
    // index files; anything else answers a bare 404.
    if (!splitTokenIndex(request.path.substr(std::string("/relay/v1/").size()), token, index, tail) || !tail.empty() ||
        !KeyRecord::loadByColumn(ctx_.store, "relay_token", token, ServiceContext::now(), key) || !key.usesRelay() ||
        index >= key.files.size()) {
        refusal = Response::empty(404);
        return nullptr;
    }
    // Receivers see the read URL; only the sender's answers carry the write secret.
    const auto secret = request.query.find("w");
    if (secret == request.query.end() || !writeTokenOk(key, secret->second)) {
        refusal = errorAnswer(403, "not the sender's upload URL");
        return nullptr;
    }
    const uint64_t size = key.files[index].size;
    uint64_t offset = 0, length = 0;
    const std::string range = request.header("content-range");
    const std::string declared = request.header("content-length");
    // Content-Range gives the start offset, checked against the file's size, and Content-Length
    // gives the byte count. Both are optional, and each left out stays 0.
    if ((!range.empty() && !HttpRange::checkContentRange(range, size, offset)) ||
        (!declared.empty() && !HttpRange::parseDecimal(declared, length))) {
        refusal = errorAnswer(400, "malformed or inconsistent range");
        return nullptr;
    }
    const uint64_t stored = storedSize(key, index);
    // A PUT declaring Content-Length 0 still passes a complete file and writes nothing.
    if (stored >= size && declared != "0") {
        // A complete file is final: later receivers must get exactly what the first ones got.
        refusal = errorAnswer(409, "file already complete");
        return nullptr;
    }
    if (offset > stored || offset > size) {
        // Starting past the bytes held would leave a hole; the sender must resume at "sent".
        refusal = errorAnswer(416, "resume offset beyond stored bytes");
        refusal.headers.push_back({"Content-Range", "bytes */" + std::to_string(size)});
        return nullptr;
    }
    // A declared body past the size is refused before opening the file; the sink's limit catches
    // bodies longer than declared.
    if (offset + length > size) {
        refusal = errorAnswer(413, "more bytes than announced");
        return nullptr;
    }
    std::error_code ec;
    std::filesystem::create_directories(directory(token), ec);
    // There is no O_TRUNC: bytes already stored stay, and a resumed write overwrites from offset
    // onward.
    const int fd =
        ::open((directory(token) + "/" + std::to_string(index)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        refusal = errorAnswer(507, "cannot store");
        return nullptr;
    }
    live_.reserve(token);  // the sender is back: its upload needs the space again
    return std::make_unique<RelaySink>(fd, index, offset, size, *this, activity(token), token);
}

Response Relay::serveFile(const Request& request, const KeyRecord& key, size_t index)
{
    const uint64_t size = key.files[index].size;
    uint64_t first = 0, last = 0;
    const HttpRange::RangeCheck check = HttpRange::checkRange(request.header("range"), size, first, last);
    if (check == HttpRange::RangeCheck::Malformed || check == HttpRange::RangeCheck::Unsatisfiable) {
        Response r = errorAnswer(416, "bad range");
        r.headers.push_back({"Content-Range", "bytes */" + std::to_string(size)});
        return r;
    }
    // "bytes=0-" asks for everything: answered as a whole file, as the peers expect.
    const bool part = check == HttpRange::RangeCheck::Part && !(first == 0 && size > 0 && last == size - 1);
    const uint64_t offset = part ? first : 0;
    // With size 100, bytes=40- gives offset 40, length 60 and a 206; bytes=0-99 is answered 200
    // with all 100 bytes. A first of size gives an empty body.
    const uint64_t length = part ? (first == size ? 0 : last - first + 1) : size;
    int fd = -1;
    // A file still short of its size is streamed through RelayStream, which waits for the sender's
    // bytes; a complete file is handed over as a plain descriptor range.
    const bool growing = size > 0 && storedSize(key, index) < size;
    // A 0-byte file needs no descriptor, and the answer has no body.
    if (size > 0) {
        const std::string path = directory(key.relayToken) + "/" + std::to_string(index);
        if (growing) {
            // The sender may not have begun this file: the answer waits for its first bytes.
            std::error_code ec;
            std::filesystem::create_directories(directory(key.relayToken), ec);
            // O_CREAT makes an empty file to wait on when the sender has not begun this one; it
            // never truncates.
            fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        } else {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        }
        if (fd < 0)
            return Response::empty(404);
    }
    Response r;
    r.status = part ? 206 : 200;
    r.contentType = "application/octet-stream";
    if (growing) {
        const KeyRecord k = key;
        // The stream ends at offset + length and asks abandoned, with a copy of the key because
        // the stream outlives this call, whether to stop waiting for the sender.
        r.source = std::make_shared<RelayStream>(fd, index, offset, offset + length, activity(key.relayToken),
                                                 ctx_.scheduler, [this, k] { return abandoned(k); });
        r.sourceLength = length;
    } else if (fd >= 0) {
        r.fd = fd;
        r.fdOffset = offset;
        r.fdLength = length;
    }
    // A peer's open range keeps the peers' form (the total where HTTP puts the last index); a range
    // with an end gets the standard one.
    if (part && offset + length == size && request.header("range").back() == '-')
        r.headers.push_back({"Content-Range", HttpRange::formatContentRange(offset, size)});
    else if (part)
        r.headers.push_back({"Content-Range", "bytes " + std::to_string(offset) + "-" +
                                                  std::to_string(offset + length - 1) + "/" + std::to_string(size)});
    return r;
}

Response Relay::get(const Request& request)
{
    std::string token, tail;
    size_t index = 0;
    KeyRecord key;
    if (!splitTokenIndex(request.path.substr(std::string("/relay/v1/").size()), token, index, tail) || !tail.empty() ||
        !KeyRecord::loadByColumn(ctx_.store, "relay_token", token, ServiceContext::now(), key) || !key.usesRelay() ||
        index >= key.files.size())
        return Response::empty(404);
    // A receiver's URL carries its own read secret (the sender's its write secret): the relay then
    // knows which device fetched, and only that device's "complete" counts.
    std::string reader;
    const auto read = request.query.find("r");
    const auto write = request.query.find("w");
    // A read token that is not clean hex is ignored, which leaves reader empty.
    if (read != request.query.end() && !read->second.empty() && cleanToken(read->second))
        reader = read->second;
    const bool sender = write != request.query.end() && writeTokenOk(key, write->second);
    // The sender passes with its write secret alone; a receiver needs a read token whose digest
    // matches a relay_readers row of this key.
    if (!sender && (reader.empty() || ctx_.store
                                          .query("SELECT 1 FROM relay_readers WHERE relay_token=? AND read_token=?",
                                                 {key.relayToken, Credentials::digest(reader)})
                                          .empty()))
        return errorAnswer(403, "not a receiver's download URL");
    // While the sender uploads, a receiver takes the bytes as they arrive; once it has given up
    // (or before it ever began), only a complete file is served.
    if (!complete(key) && !uploading(key) && (activity(key.relayToken)->ended || abandoned(key)))
        return errorAnswer(409, "upload not complete");
    Response r = serveFile(request, key, index);
    // Only a receiver's 200 or 206 answer that runs to completion sets fetched=1 for its row. The
    // sender's own downloads never do, and fetchedBy reads this flag.
    if (!reader.empty() && (r.status == 200 || r.status == 206)) {
        ServiceContext& ctx = ctx_;
        const std::string token = key.relayToken;
        r.onComplete = [&ctx, token, reader](bool completed) {
            if (completed)
                ctx.store.exec("UPDATE relay_readers SET fetched=1 WHERE relay_token=? AND read_token=?",
                               {token, Credentials::digest(reader)});
        };
    }
    return r;
}

}  // namespace Service
