#include "ostrel/ResumeCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "ostrel/FileUtil.h"
#include "ostrel/LogFunc.h"
#include "ostrel/StringUtil.h"

namespace Ostrel {

ResumeCheck::ResumeCheck(const std::wstring& tempPath, uint64_t held, bool ownPartial)
    : tempPath_(tempPath), ownPartial_(ownPartial)
{
    from_ = held - std::min(held, kPiece);
    to_ = held;
    compared_ = from_;
    piece_.resize(static_cast<size_t>(to_ - from_));
    const int fd = File::open(tempPath, O_RDONLY);
    if (fd < 0)
        return;
    size_t done = 0;
    while (done < piece_.size()) {
        const ssize_t n = ::pread(fd, &piece_[done], piece_.size() - done, static_cast<off_t>(from_ + done));
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    readable_ = done == piece_.size();
}

bool ResumeCheck::admit(const char* data, uint64_t offset, uint64_t length)
{
    if (passed_)
        return true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_ || !readable_)
        return false;
    // Bytes below the piece are the sender's own and simply overwrite ours; the piece itself must
    // match, and nothing may be stored past it before all of it did.
    if (offset > compared_)
        return false;
    const uint64_t end = offset + length;
    const uint64_t start = std::max(offset, from_);
    const uint64_t stop = std::min(end, to_);
    if (start < stop) {
        if (piece_.compare(static_cast<size_t>(start - from_), static_cast<size_t>(stop - start),
                           data + (start - offset), static_cast<size_t>(stop - start)) != 0) {
            failed_ = true;
            debugLog(format("file differs from the file offered at %1%, starting over: %2%\n", start, tempPath_));
            // Not the start of this file: the next pass receives it from the beginning.
            if (ownPartial_ && ::truncate(toUtf8(tempPath_).c_str(), 0) != 0)
                File::remove(tempPath_);
            return false;
        }
    }
    compared_ = std::max(compared_, std::min(end, to_));
    if (compared_ >= to_) {
        passed_ = true;
        piece_.clear();
        piece_.shrink_to_fit();
    }
    return true;
}

}  // namespace Ostrel
