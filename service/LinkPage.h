#pragma once

#include <cstdint>
#include <string>

#include "service/KeyRecord.h"

namespace Service {

// The plain web page behind a key's link: the files in their folders with download links and one
// "Download all" archive, so a link works in any browser, a phone's included, without the
// application and without JavaScript.
namespace LinkPage {

// Where the key's files stand, as the page tells it.
struct Status {
    enum Kind {
        Direct,     // the files go straight from the sender's device, never through here
        Uploading,  // the sender is still uploading (or about to)
        Ready,      // every file is here to download
        Stopped,    // the sender cancelled or gave up before the upload was complete
        Delivered,  // a hybrid key whose files went straight to the receiving device
    };
    Kind kind = Direct;
    uint64_t stored = 0;  // bytes of the files already here
    std::string sender;   // the sending device's name, may be empty
};

std::string render(const KeyRecord& key, const Status& status);
std::string missing();
std::string expired();
// "a.txt from Anna's laptop", "Photos and 2 more from ...": what the page's title names.
std::string subject(const KeyRecord& key, const std::string& sender);
// A filename= value for Content-Disposition beside filename*=: printable ASCII only, the rest '_'.
std::string asciiFallback(const std::string& name);
std::string htmlEscape(const std::string& text);
std::string percentEncode(const std::string& text);

// The last part of a '/'-separated name.
std::string baseName(const std::string& name);
// The name with empty, "." and ".." parts dropped, so it stays inside a folder it is unpacked in;
// empty when nothing is left.
std::string safePath(const std::string& name);
// The empty ".empty" entry that carries an empty folder of the sender's.
bool isFolderPlaceholder(const std::string& name, uint64_t size);

}  // namespace LinkPage
}  // namespace Service
