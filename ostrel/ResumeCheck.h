#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace Ostrel {

// Proof that a partial file is the start of the file now offered: the receive asks again for the
// last piece it holds and compares what arrives with it before any byte beyond is stored. Bytes that
// differ mean another file (or the same file changed): the partial is emptied and received anew.
// The same proof keeps a complete file that only looks like the one offered (name, size, time) from
// being taken for it; that file is only read, never changed.
class ResumeCheck {
public:
    static constexpr uint64_t kPiece = 64 * 1024;

    // Reads the last piece of the `held` bytes of the file; `ownPartial`: the file may be emptied
    // when it turns out to be another.
    ResumeCheck(const std::wstring& path, uint64_t held, bool ownPartial = true);

    // Offset the receive resumes from: the start of the piece held.
    uint64_t from() const { return from_; }
    bool passed() const { return passed_.load(); }
    bool failed() const { return failed_.load(); }

    // Called with bytes about to be written at `offset`: false when they differ from the piece, or
    // when they would land beyond bytes not yet compared. A difference empties the partial file.
    bool admit(const char* data, uint64_t offset, uint64_t length);

private:
    const std::wstring tempPath_;
    const bool ownPartial_;
    uint64_t from_ = 0;
    uint64_t to_ = 0;
    std::string piece_;
    bool readable_ = false;
    std::mutex mutex_;
    uint64_t compared_ = 0;  // end of the bytes compared so far
    std::atomic<bool> passed_{false};
    std::atomic<bool> failed_{false};
};

}  // namespace Ostrel
