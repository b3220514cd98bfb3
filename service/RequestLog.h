#pragma once

#include <string>

namespace Service {

// One line per request (and a few service events), to standard error and optionally a file.
namespace RequestLog {

// Opens (appending) the file that also receives the log, closing the one before; on failure the
// log goes on to standard error alone and `error` says why.
bool setFile(const std::string& path, std::string& error);
// Opens the same path again, for a log rotated away under it.
bool reopen(std::string& error);
void line(const std::string& text);
// The path with the secret of a capability URL (relay, link page, picture upload, partner file)
// cut to its first characters, so the log can be shown without handing out access.
std::string withoutSecrets(const std::string& path);

}  // namespace RequestLog
}  // namespace Service
