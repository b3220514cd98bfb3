#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Ostrel {

// Where a received file goes and how it gets there: names that stay inside the receive folder,
// "name(1).ext" for a name already taken, the temporary name the bytes are written to, and the move
// into place once they are all there. The receive task and the desktop client's receive flow follow
// the same rules.
class FilePlacement {
public:
    // Appended to the final name while the bytes arrive (".trovanti").
    static const wchar_t* const TEMP_SUFFIX;

    // A received name is safe when it is relative, has no empty, "." or ".." component, no NUL or
    // backslash, no component longer than 255 bytes, and no component that is an existing symlink or
    // non-directory under `directory`.
    static bool isSafeName(const std::wstring& directory, const std::wstring& name);
    // `name` itself when nothing (not even a dangling link) is at directory/name, else the first free
    // "stem(N).ext" for N up to 99, the stem shortened so the leaf stays within 255 bytes. With
    // `usable`, a free name is taken only when it also accepts the full path.
    static std::wstring deduplicated(const std::wstring& directory, const std::wstring& name,
                                     const std::function<bool(const std::wstring&)>& usable = nullptr);
    // target + TEMP_SUFFIX, or an MD5-named file beside it when that leaf would be too long.
    static std::wstring temporaryPath(const std::wstring& target);
    // A file at `target` is the one being received: a regular entry of the same size that carries the
    // sender's time when times are kept and the time is known. Size alone would take any older file
    // of the same length for the new one.
    static bool isAlreadyPresent(const std::wstring& target, uint64_t size, int32_t time, bool preserveTime);
    // Makes the folders and an empty temporary file; a link at the temporary name is removed first,
    // since writing through it could land anywhere.
    static void prepareTemporary(const std::wstring& tempPath);
    // Removes a link at the temporary name (not a file this device wrote).
    static void dropLink(const std::wstring& tempPath);

    enum class Move { Incomplete, Failed, Placed };
    // Moves a temporary file of exactly `size` bytes to `path` and gives it the sender's time (or
    // now). Incomplete leaves everything as it is; Failed keeps the whole bytes in the temporary file.
    static Move moveIntoPlace(const std::wstring& tempPath, const std::wstring& path, uint64_t size, int32_t time,
                              bool preserveTime);

    static std::wstring join(const std::wstring& directory, const std::wstring& name);
    static bool isLink(const std::wstring& path);
};

}  // namespace Ostrel
