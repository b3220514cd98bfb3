#pragma once

#include <cstdint>
#include <string>

#include "service/KeyRecord.h"

namespace Service {

// The plain web page behind a key's link: the files in their folders with download links and one
// "Download all" archive, so a link works in any browser, a phone's included, without the
// application and without JavaScript.
namespace LinkPage {

std::string render(const KeyRecord& key, bool downloadable);
std::string missing();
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
