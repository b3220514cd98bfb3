#include "service/ZipStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <archive.h>
#include <archive_entry.h>

namespace Service {

namespace {

constexpr size_t kChunk = 64 * 1024;

}  // namespace

ZipStream::ZipStream(std::vector<Entry> entries) : entries_(std::move(entries))
{
    archive_ = archive_write_new();
    // No blocking: every piece libarchive writes reaches sink() at once, so nothing waits in a buffer
    // and the archive ends exactly where its last record ends.
    if (!archive_ || archive_write_set_format_zip(archive_) != ARCHIVE_OK ||
        archive_write_zip_set_compression_store(archive_) != ARCHIVE_OK ||
        archive_write_set_options(archive_, "zip:hdrcharset=UTF-8") != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(archive_, 0) != ARCHIVE_OK ||
        archive_write_open(archive_, this, nullptr, &ZipStream::sink, nullptr) != ARCHIVE_OK)
        failed_ = true;
}

ZipStream::~ZipStream()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (archive_)
        archive_write_free(archive_);
}

long ZipStream::sink(archive*, void* self, const void* data, size_t length)
{
    auto* z = static_cast<ZipStream*>(self);
    z->produced_ += length;
    if (!z->dryRun_)
        z->pending_.append(static_cast<const char*>(data), length);
    return static_cast<long>(length);
}

bool ZipStream::finishEntry()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    inEntry_ = false;
    ++index_;
    return archive_write_finish_entry(archive_) == ARCHIVE_OK;
}

bool ZipStream::step()
{
    if (index_ == entries_.size()) {
        closed_ = true;
        return archive_write_close(archive_) == ARCHIVE_OK;
    }
    const Entry& e = entries_[index_];
    if (!inEntry_) {
        if (!e.folder && e.size > 0 && !dryRun_) {
            fd_ = ::open(e.source.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0)
                return false;
        }
        archive_entry* entry = archive_entry_new();
        archive_entry_update_pathname_utf8(entry, (e.folder ? e.path + "/" : e.path).c_str());
        archive_entry_set_filetype(entry, e.folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, e.folder ? 0755 : 0644);
        archive_entry_set_size(entry, e.folder ? 0 : static_cast<la_int64_t>(e.size));
        archive_entry_set_mtime(entry, static_cast<time_t>(e.time), 0);
        const int r = archive_write_header(archive_, entry);
        archive_entry_free(entry);
        if (r != ARCHIVE_OK)
            return false;
        inEntry_ = true;
        left_ = e.folder ? 0 : e.size;
        return left_ > 0 || finishEntry();
    }
    char chunk[kChunk];
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left_, kChunk));
    ssize_t got = 0;
    if (dryRun_) {
        std::memset(chunk, 0, want);
        got = static_cast<ssize_t>(want);
    } else {
        do
            got = ::read(fd_, chunk, want);
        while (got < 0 && errno == EINTR);
    }
    // A relayed file shorter than its key says would make an archive that lies about it.
    if (got <= 0 || archive_write_data(archive_, chunk, static_cast<size_t>(got)) != got)
        return false;
    left_ -= static_cast<uint64_t>(got);
    return left_ > 0 || finishEntry();
}

long ZipStream::read(char* buffer, size_t max)
{
    while (pendingAt_ == pending_.size()) {
        pending_.clear();
        pendingAt_ = 0;
        if (failed_)
            return -1;
        if (closed_)
            return 0;
        if (!step())
            failed_ = true;
    }
    const size_t n = std::min(max, pending_.size() - pendingAt_);
    std::memcpy(buffer, pending_.data() + pendingAt_, n);
    pendingAt_ += n;
    return static_cast<long>(n);
}

bool ZipStream::measure(const std::vector<Entry>& entries, uint64_t& length)
{
    ZipStream dry(entries);
    dry.dryRun_ = true;
    while (!dry.closed_) {
        if (dry.failed_ || !dry.step())
            return false;
    }
    length = dry.produced_;
    return true;
}

}  // namespace Service
