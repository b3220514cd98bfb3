#pragma once

#include <string>

namespace PathText {

// `path` made absolute and normal for printing and for the engine: no "." or ".." parts and no
// trailing "/." or "/" (normalising "dir/" and "." alone leaves such a tail, which would show up as
// "/./" in every path built on it). The root stays "/".
std::string absolute(const std::string& path);

}  // namespace PathText
