#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/Base64.h"

// The engine's names for the shared Base64: no "=" padding on output, lenient decoding of answers.
namespace Ostrel {

inline std::string toBase64(const unsigned char* bytes, std::size_t length) { return Base64::encode(bytes, length); }
inline std::string toBase64(const std::string& bytes) { return Base64::encode(bytes); }
inline std::vector<unsigned char> fromBase64(const char* text) { return Base64::decodeLenient(text); }

}  // namespace Ostrel
