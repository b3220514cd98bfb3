/*
 * Thin wrappers over boost::filesystem and POSIX file calls that report failure as a false, zero
 * or negative result instead of throwing. Every boost call here takes an error_code, so a missing
 * or unreadable path never raises. Path operations take narrow strings, while open takes a wide
 * path and passes it through toUtf8. Only the errno-setting rename and the two lastWriteTime
 * overloads log failures to stderr.
 */
#include "ostrel/FileUtil.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include <boost/filesystem.hpp>

namespace fs = boost::filesystem;

namespace Ostrel {
namespace File {

uint64_t availableSpace(const std::string& path)
{
    boost::system::error_code ec;
    const fs::space_info info = fs::space(path, ec);
    // Gives 0 on error, so a path that cannot be queried reads the same as a full disk.
    return ec ? 0 : static_cast<uint64_t>(info.available);
}

bool createDirectories(const std::string& path)
{
    boost::system::error_code ec;
    fs::create_directories(path, ec);
    return !ec;
}

bool createFile(const std::string& path)
{
    // O_TRUNC empties a file already there, and the 0644 mode applies only when the file is
    // created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool exists(const std::string& path)
{
    boost::system::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // fs::status follows links, so a dangling link counts as absent, and a status that could not
    // be read also gives false.
    return fs::status_known(status) && status.type() != fs::file_not_found;
}

uint64_t size(const std::string& path)
{
    boost::system::error_code ec;
    const auto value = fs::file_size(path, ec);
    // Gives 0 both for an empty file and when the size cannot be read.
    return ec ? 0 : static_cast<uint64_t>(value);
}

bool rename(const std::string& from, const std::string& to)
{
    boost::system::error_code ec;
    fs::rename(from, to, ec);
    if (ec) {
        std::cerr << "File::rename failed: " << ec.value() << ", " << ec.message() << std::endl;
        // The caller tells a folder it may not write from other trouble by errno.
        errno = ec.value();
        return false;
    }
    return true;
}

bool rename(const std::string& from, const std::string& to, std::error_code& error)
{
    boost::system::error_code ec;
    fs::rename(from, to, ec);
    // The boost error value is carried over into the generic category, and nothing is logged,
    // unlike the overload above.
    error = ec ? std::error_code(ec.value(), std::generic_category()) : std::error_code();
    return !ec;
}

bool remove(const std::string& path)
{
    boost::system::error_code ec;
    // Also false when nothing was at the path, since fs::remove then reports no removal.
    return fs::remove(path, ec) && !ec;
}

std::time_t lastWriteTime(const std::string& path)
{
    boost::system::error_code ec;
    const std::time_t t = fs::last_write_time(path, ec);
    if (ec) {
        std::cerr << "File::lastWriteTime failed: " << ec.value() << ", " << ec.message() << std::endl;
        // 0 stands for an unknown time.
        return 0;
    }
    return t;
}

bool lastWriteTime(const std::string& path, std::time_t time)
{
    boost::system::error_code ec;
    fs::last_write_time(path, time, ec);
    if (ec) {
        std::cerr << "File::lastWriteTime failed: " << ec.value() << ", " << ec.message() << std::endl;
        return false;
    }
    return true;
}

int open(const std::wstring& path, int flags, int mode)
{
    // O_CLOEXEC is always added, so the descriptor is closed across exec in any launched child.
    return ::open(toUtf8(path).c_str(), flags | O_CLOEXEC, mode);
}

long read(int fd, void* buffer, unsigned long length) { return static_cast<long>(::read(fd, buffer, length)); }

long write(int fd, const void* data, unsigned long length) { return static_cast<long>(::write(fd, data, length)); }

int close(int fd) { return ::close(fd); }

int64_t lseek(int fd, int64_t offset, int whence)
{
    // The offset is narrowed to off_t, and the result is -1 on error, as ::lseek returns it.
    return static_cast<int64_t>(::lseek(fd, static_cast<off_t>(offset), whence));
}

}  // namespace File
}  // namespace Ostrel
