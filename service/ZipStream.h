#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Service {

// A ZIP archive of stored (uncompressed) entries, laid out once from the entries' names, sizes,
// times and checksums, so its length is known before a byte is sent and any range of it can be
// produced again identically: an interrupted download resumes with Range onto the same bytes.
// Headers live in memory; file bytes are read from their sources as the reader asks for them.
// Entries or offsets beyond 4 GiB get ZIP64 fields.
class ZipStream {
public:
    struct Entry {
        std::string path;  // inside the archive, '/'-separated UTF-8; folders without the final '/'
        bool folder = false;
        std::string source;  // the file to copy (files only)
        uint64_t size = 0;
        int64_t time = 0;  // modification time, Unix seconds
        uint32_t crc = 0;  // CRC-32 of the file's bytes
    };

    explicit ZipStream(const std::vector<Entry>& entries);
    ~ZipStream();
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;

    uint64_t length() const { return length_; }

    // Copies up to `max` bytes from `position` of the archive into `buffer`: their count, 0 at the
    // end, -1 when a source file cannot be read or is shorter than announced.
    long read(uint64_t position, char* buffer, size_t max);

    // The CRC-32 of the first `size` bytes of a file; false when it cannot be read that far.
    static bool checksum(const std::string& path, uint64_t size, uint32_t& crc);

private:
    struct Piece {
        uint64_t start = 0;
        uint64_t length = 0;
        std::string bytes;  // header bytes; empty for file data
        size_t source = 0;  // index into sources_ for file data
    };

    std::vector<Piece> pieces_;
    std::vector<std::string> sources_;
    uint64_t length_ = 0;
    int fd_ = -1;
    size_t fdSource_ = 0;
};

}  // namespace Service
