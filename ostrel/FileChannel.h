#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Ostrel {

// Which file a listed path named when it was listed, so that what is later served is that file
// and not whatever the path leads to by then (a symbolic link put in its place, another file).
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool viaLink = false;  // the listed path itself was a symbolic link
    bool known() const { return inode != 0; }
    static FileIdentity of(const std::wstring& path);
};

// What the read and write functions of a local file need of the channel that moves its bytes
// (Transfer): whether it was cancelled, its speed limit, its progress report and its table of
// open files.
class FileChannel {
public:
    // Fills buffer with up to length bytes from offset; a result below 1 means failure or end.
    using ReadFunction = std::function<long(char* buffer, unsigned long offset, unsigned long length)>;
    // Stores length bytes at offset; returns the count handled, below 1 on failure.
    using WriteFunction = std::function<long(const char* data, unsigned long offset, unsigned long length)>;

    virtual bool isCancelled() const = 0;
    virtual uint64_t speedLimit() const = 0;
    // Reports bytes stored so far as a progress event of the URL.
    virtual void reportProgress(const std::string& url, unsigned long position, unsigned long total) = 0;
    virtual void registerOpenFile(const std::string& url, int fd) = 0;
    virtual void closeOpenFile(const std::string& url, int fd) = 0;
    virtual bool isOpenFile(const std::string& url, int fd) const = 0;

protected:
    ~FileChannel() = default;
};

}  // namespace Ostrel
