#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct archive;

namespace Service {

// A ZIP archive of stored (uncompressed) entries, written by libarchive a piece at a time as the
// reader asks for bytes: nothing is staged on disk and at most one chunk is held in memory.
class ZipStream {
public:
    struct Entry {
        std::string path;  // inside the archive, '/'-separated UTF-8; folders without the final '/'
        bool folder = false;
        std::string source;  // the file to copy (files only)
        uint64_t size = 0;
        int64_t time = 0;  // modification time, Unix seconds
    };

    explicit ZipStream(std::vector<Entry> entries);
    ~ZipStream();
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;

    // Copies the next bytes of the archive into `buffer`: their count, 0 at the end, -1 when a source
    // file cannot be read or is shorter than announced.
    long read(char* buffer, size_t max);

    // The exact length the archive of these entries will have. Stored entries take the same room
    // whatever their content, so the archive is written once with zeros in place of the files.
    static bool measure(const std::vector<Entry>& entries, uint64_t& length);

private:
    static long sink(archive*, void* self, const void* data, size_t length);
    bool step();
    bool finishEntry();

    std::vector<Entry> entries_;
    archive* archive_ = nullptr;
    bool dryRun_ = false;  // count the bytes only, read no file
    std::string pending_;
    size_t pendingAt_ = 0;
    uint64_t produced_ = 0;
    size_t index_ = 0;
    bool inEntry_ = false;
    int fd_ = -1;
    uint64_t left_ = 0;
    bool closed_ = false;
    bool failed_ = false;
};

}  // namespace Service
