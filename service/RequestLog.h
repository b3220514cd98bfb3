#pragma once

#include <string>

namespace Service {

// One line per request (and a few service events), to standard error and optionally a file.
namespace RequestLog {

void setFile(const std::string& path);
void line(const std::string& text);
// The path with the secret of a capability URL (relay, link page, picture upload, partner file)
// cut to its first characters, so the log can be shown without handing out access.
std::string withoutSecrets(const std::string& path);

}  // namespace RequestLog
}  // namespace Service
