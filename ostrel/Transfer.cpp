/*
 * Provides the path-based recv and send, which wrap a file in a FileCallback writer or reader and
 * pass it to the subclass's callback forms. It also holds the state those callbacks share: the
 * cancel flag, the speed limit, the progress callback, and a mutex-guarded table of open
 * descriptors keyed by URL. The callbacks register descriptors in that table, and a finish event
 * for a URL closes its descriptor. FileIdentity::of records the device and inode of a regular file
 * so a later open can check it.
 */
#include "ostrel/Transfer.h"

#include <sys/stat.h>

#include "ostrel/FileCallback.h"
#include "ostrel/FileUtil.h"

namespace Ostrel {

Transfer::~Transfer() = default;

bool Transfer::recv(const std::string& url, unsigned long offset, unsigned long size, const std::wstring& path)
{
    return recv(url, offset, size, FileCallback::makeWriter(*this, url, path, size));
}

bool Transfer::send(const std::string& url, unsigned long offset, const std::wstring& path)
{
    // A missing file fails before any request is made. The size sent is read from the file at this
    // moment.
    if (!File::exists(path))
        return false;
    const uint64_t size = File::size(path);
    return send(url, offset, size, FileCallback::makeReader(*this, url, path, size));
}

bool Transfer::send(const std::string& url, unsigned long offset, unsigned long size, const std::wstring& path,
                    const FileIdentity& identity)
{
    // Without a known identity, this falls back to the plain path form, which measures the file
    // itself and ignores `size`.
    if (!identity.known())
        return send(url, offset, path);
    return send(url, offset, size, FileCallback::makeReader(*this, url, path, size, identity));
}

FileIdentity FileIdentity::of(const std::wstring& path)
{
    FileIdentity id;
    struct stat st {};
    const std::string narrow = toUtf8(path);
    // lstat tells whether the path itself is a symlink, and viaLink records that. stat then
    // follows the link, and the target's device and inode are kept. A failed stat or a target that
    // is not a regular file returns a default-constructed FileIdentity.
    if (::lstat(narrow.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        id.viaLink = true;
        if (::stat(narrow.c_str(), &st) != 0)
            return FileIdentity();
    } else if (::stat(narrow.c_str(), &st) != 0) {
        return FileIdentity();
    }
    if (!S_ISREG(st.st_mode))
        return FileIdentity();
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    return id;
}

void Transfer::cancel() { cancelled_ = true; }

void Transfer::setTransferSpeedLimit(unsigned long bytesPerSecond) { speedLimit_ = bytesPerSecond; }

void Transfer::setProgressCallback(const ProgressFunction& callback) { callback_ = callback; }

void Transfer::progress(const std::string& url, unsigned long position, unsigned long total, EventType kind)
{
    // The descriptor is closed under the mutex before the owner's callback runs. The callback
    // itself runs without the lock held.
    if (kind == EVENT_FINISH) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = openFiles_.find(url);
        if (it != openFiles_.end()) {
            File::close(it->second);
            openFiles_.erase(it);
        }
    }
    if (callback_)
        callback_(url, position, total, kind);
}

void Transfer::registerOpenFile(const std::string& url, int fd)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = openFiles_.find(url);
    // If a different descriptor is registered for the same URL, the old one is closed so it does
    // not stay open untracked. Registering the same fd twice leaves it open.
    if (it != openFiles_.end() && it->second != fd)
        File::close(it->second);
    openFiles_[url] = fd;
}

void Transfer::closeOpenFile(const std::string& url, int fd)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = openFiles_.find(url);
    if (it != openFiles_.end() && it->second == fd) {
        File::close(fd);
        openFiles_.erase(it);
    }
}

bool Transfer::isOpenFile(const std::string& url, int fd) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = openFiles_.find(url);
    return it != openFiles_.end() && it->second == fd;
}

size_t Transfer::openFileCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return openFiles_.size();
}

}  // namespace Ostrel
