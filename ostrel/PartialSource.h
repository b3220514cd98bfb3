#pragma once

#include <cstdint>
#include <string>

namespace Ostrel {

// Where the bytes of a partial receive came from, kept in a small file beside it
// ("name.trovanti.source"). A partial file is resumed only onto the same source; a file of the same
// name from another device, or changed since, starts a partial of its own. A file beside the partial
// rather than an extended attribute: it works on every file system a receive folder may be on (FAT
// and exFAT sticks, network shares), and whoever deletes the partial by hand sees it too.
class PartialSource {
public:
    struct Identity {
        std::string device;  // the sender's device id
        uint64_t size = 0;
        int64_t time = 0;  // the sender's modification time
        bool operator==(const Identity& other) const
        {
            return device == other.device && size == other.size && time == other.time;
        }
    };

    static std::wstring pathFor(const std::wstring& tempPath);
    static bool save(const std::wstring& tempPath, const Identity& identity);
    // False when nothing (readable) was recorded for the partial.
    static bool load(const std::wstring& tempPath, Identity& identity);
    // A time of 0 in `identity` is one not known yet (the sender has not reported it): any recorded
    // time matches then, and the last piece of the partial has to prove the rest.
    static bool matches(const std::wstring& tempPath, const Identity& identity);
    static void remove(const std::wstring& tempPath);
};

}  // namespace Ostrel
