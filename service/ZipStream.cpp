/*
 * Lays out a stored ZIP archive once, as a sorted list of pieces, each with its start offset. For
 * each entry the constructor adds a local header piece and, for non-empty files, a data piece
 * naming its source file. A central directory piece and the end records follow. read finds the
 * piece holding a position by binary search and either copies its in-memory header bytes or preads
 * from the source, keeping one descriptor open. Entries must arrive with their CRC already known,
 * for example from checksum.
 */
#include "service/ZipStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <zlib.h>

namespace Service {

namespace {

// A size or offset at or above this is written as 0xFFFFFFFF, and its real value goes in a ZIP64
// extra field.
constexpr uint32_t kMax32 = 0xFFFFFFFFu;
constexpr uint16_t kVersion = 20;       // stored entries and folders
constexpr uint16_t kVersionZip64 = 45;  // ZIP64 fields
// The high byte of "version made by" is the host system, and 3 is Unix, so the external attributes
// below carry Unix mode bits.
constexpr uint16_t kMadeByUnix = 3 << 8;
// General-purpose flag bit 11: names are UTF-8.
constexpr uint16_t kUtf8Names = 0x0800;

// ZIP fields are little-endian, low byte first.
void put16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void put64(std::string& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The MS-DOS date and time fields, in UTC (the extended timestamp beside them carries the exact
// time for unpackers that read it); times before 1980 become its first day.
void dosTime(int64_t time, uint16_t& dosT, uint16_t& dosD)
{
    // 315532800 is 1980-01-01 UTC, the earliest DOS date. The year is capped at 2107 because the
    // 7-bit year field holds 1980 to 2107.
    const std::time_t t = static_cast<std::time_t>(std::max<int64_t>(time, 315532800));
    std::tm tm{};
    gmtime_r(&t, &tm);
    const int year = std::min(tm.tm_year + 1900, 2107);
    // Seconds are stored halved, so 10:20:31 becomes (10<<11)|(20<<5)|15 and the odd second is
    // lost.
    dosT = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    dosD = static_cast<uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// The "UT" extra field with the modification time only.
std::string timeField(int64_t time)
{
    std::string f;
    // Header id 0x5455 with 5 data bytes: a flags byte whose bit 0 means the modification time is
    // present, then a 32-bit time clamped to 0..0x7FFFFFFF.
    put16(f, 0x5455);
    put16(f, 5);
    f += '\x01';
    put32(f, static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(time, 0x7FFFFFFF))));
    return f;
}

}  // namespace

ZipStream::ZipStream(const std::vector<Entry>& entries)
{
    std::string central;
    uint64_t offset = 0;
    // Each piece starts where the previous one ended, so pieces_ stays sorted by start, which
    // read's binary search relies on.
    auto addBytes = [this, &offset](std::string bytes) {
        Piece p;
        p.start = offset;
        p.length = bytes.size();
        p.bytes = std::move(bytes);
        offset += p.length;
        pieces_.push_back(std::move(p));
    };
    for (const Entry& e : entries) {
        const std::string name = e.folder ? e.path + "/" : e.path;
        const uint64_t size = e.folder ? 0 : e.size;
        const uint32_t crc = e.folder ? 0 : e.crc;
        // The test is >= rather than >, since 0xFFFFFFFF itself is the marker value.
        const bool bigSize = size >= kMax32;
        // Only the central record stores the local header's offset, so a big offset adds no ZIP64
        // field to the local header.
        const bool bigOffset = offset >= kMax32;
        uint16_t t = 0, d = 0;
        dosTime(e.time, t, d);
        const uint16_t needed = bigSize || bigOffset ? kVersionZip64 : kVersion;

        std::string local;
        put32(local, 0x04034b50);
        put16(local, needed);
        put16(local, kUtf8Names);
        // Method 0 is stored, so the compressed and uncompressed sizes written next are the same
        // number.
        put16(local, 0);  // stored
        put16(local, t);
        put16(local, d);
        put32(local, crc);
        put32(local, bigSize ? kMax32 : static_cast<uint32_t>(size));
        put32(local, bigSize ? kMax32 : static_cast<uint32_t>(size));
        std::string localExtra = timeField(e.time);
        // The local ZIP64 field holds the uncompressed and then the compressed size, 8 bytes each.
        if (bigSize) {
            put16(localExtra, 0x0001);
            put16(localExtra, 16);
            put64(localExtra, size);
            put64(localExtra, size);
        }
        put16(local, static_cast<uint16_t>(name.size()));
        put16(local, static_cast<uint16_t>(localExtra.size()));
        local += name;
        local += localExtra;
        const uint64_t localOffset = offset;
        addBytes(std::move(local));
        // Its empty bytes mark this piece as file data for read. Empty files and folders get no
        // data piece, so read never opens them.
        if (size > 0) {
            Piece p;
            p.start = offset;
            p.length = size;
            p.source = sources_.size();
            sources_.push_back(e.source);
            offset += size;
            pieces_.push_back(std::move(p));
        }

        std::string centralExtra = timeField(e.time);
        if (bigSize || bigOffset) {
            put16(centralExtra, 0x0001);
            // The central ZIP64 field holds only the values whose 32-bit slots carry the marker:
            // sizes, then offset. For example, both big gives 16 + 8 = 24 bytes.
            put16(centralExtra, static_cast<uint16_t>((bigSize ? 16 : 0) + (bigOffset ? 8 : 0)));
            if (bigSize) {
                put64(centralExtra, size);
                put64(centralExtra, size);
            }
            if (bigOffset)
                put64(centralExtra, localOffset);
        }
        put32(central, 0x02014b50);
        put16(central, kMadeByUnix | kVersionZip64);
        put16(central, needed);
        put16(central, kUtf8Names);
        put16(central, 0);
        put16(central, t);
        put16(central, d);
        put32(central, crc);
        put32(central, bigSize ? kMax32 : static_cast<uint32_t>(size));
        put32(central, bigSize ? kMax32 : static_cast<uint32_t>(size));
        put16(central, static_cast<uint16_t>(name.size()));
        put16(central, static_cast<uint16_t>(centralExtra.size()));
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        // External attributes: the Unix mode in the high 16 bits (040755 for folders, 0100644 for
        // files), plus 0x10, the MS-DOS directory bit, for folders.
        put32(central, e.folder ? ((040755u << 16) | 0x10) : (0100644u << 16));
        put32(central, bigOffset ? kMax32 : static_cast<uint32_t>(localOffset));
        central += name;
        central += centralExtra;
    }
    const uint64_t centralOffset = offset;
    const uint64_t centralSize = central.size();
    const uint64_t count = entries.size();
    addBytes(std::move(central));
    std::string end;
    // The ZIP64 end record and locator are needed whenever the count, directory size or directory
    // offset overflows its 16- or 32-bit slot in the classic end record.
    const bool zip64 = count >= 0xFFFF || centralOffset >= kMax32 || centralSize >= kMax32;
    if (zip64) {
        const uint64_t recordOffset = offset;
        put32(end, 0x06064b50);
        // 44 is the record's length after this field: 2+2+4+4+8+8+8+8.
        put64(end, 44);
        put16(end, kMadeByUnix | kVersionZip64);
        put16(end, kVersionZip64);
        put32(end, 0);
        put32(end, 0);
        put64(end, count);
        put64(end, count);
        put64(end, centralSize);
        put64(end, centralOffset);
        // Locator: disk 0, the record's offset, one disk in total.
        put32(end, 0x07064b50);
        put32(end, 0);
        put64(end, recordOffset);
        put32(end, 1);
    }
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, count >= 0xFFFF ? 0xFFFF : static_cast<uint16_t>(count));
    put16(end, count >= 0xFFFF ? 0xFFFF : static_cast<uint16_t>(count));
    put32(end, centralSize >= kMax32 ? kMax32 : static_cast<uint32_t>(centralSize));
    put32(end, centralOffset >= kMax32 ? kMax32 : static_cast<uint32_t>(centralOffset));
    put16(end, 0);
    addBytes(std::move(end));
    length_ = offset;
}

ZipStream::~ZipStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

long ZipStream::read(uint64_t position, char* buffer, size_t max)
{
    if (position >= length_ || max == 0)
        return 0;
    // upper_bound finds the first piece starting after position, and the one before it holds
    // position. A zero-length piece, such as an empty central directory, shares its start with the
    // next piece and is never picked.
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), position,
                               [](uint64_t pos, const Piece& p) { return pos < p.start; });
    const Piece& p = *(it - 1);
    const uint64_t within = position - p.start;
    // A read never crosses a piece boundary. For a piece at 100 of length 30, position 120 with
    // max 64 gives n = 10, and the caller reads again for the rest.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(max, p.length - within));
    if (!p.bytes.empty()) {
        std::memcpy(buffer, p.bytes.data() + within, n);
        return static_cast<long>(n);
    }
    // The descriptor is reopened only when the source changes, so consecutive reads of one file
    // reuse it.
    if (fd_ < 0 || fdSource_ != p.source) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = ::open(sources_[p.source].c_str(), O_RDONLY | O_CLOEXEC);
        // fdSource_ is set even on failure; fd_ stays -1, so the next read tries opening again.
        fdSource_ = p.source;
        if (fd_ < 0)
            return -1;
    }
    ssize_t got;
    // within is also the offset in the source file, since its data piece begins at the file's
    // first byte. The loop retries reads that a signal interrupts.
    do
        got = ::pread(fd_, buffer, n, static_cast<off_t>(within));
    while (got < 0 && errno == EINTR);
    // A relayed file shorter than its key says would make an archive that lies about it.
    return got > 0 ? static_cast<long>(got) : -1;
}

bool ZipStream::checksum(const std::string& path, uint64_t size, uint32_t& crc)
{
    // crc32(0, Z_NULL, 0) yields zlib's initial CRC, and a zero size returns it without opening
    // the file.
    crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
    if (size == 0)
        return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<unsigned char> chunk(1 << 20);
    uint64_t left = size;
    while (left > 0) {
        // Each read asks for at most the bytes still needed, so only the first size bytes are
        // hashed even when the file is longer.
        const ssize_t got = ::read(fd, chunk.data(), static_cast<size_t>(std::min<uint64_t>(left, chunk.size())));
        if (got < 0 && errno == EINTR)
            continue;
        // 0 means the file ended before size bytes were read, so the result is false.
        if (got <= 0) {
            ::close(fd);
            return false;
        }
        crc = static_cast<uint32_t>(crc32(crc, chunk.data(), static_cast<uInt>(got)));
        left -= static_cast<uint64_t>(got);
    }
    ::close(fd);
    return true;
}

}  // namespace Service
