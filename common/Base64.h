#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Standard alphabet, most significant bits first. The client writes no "=" padding; the service and
// the client decode what the other writes, so both readings live here.
namespace Base64 {

// No "=" padding on output.
std::string encode(const unsigned char* bytes, std::size_t length);
inline std::string encode(const std::string& bytes)
{
    return encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Lenient, for what a service answers: white space is skipped, "=" decodes as six zero bits, leftover
// bits are dropped and the first character outside the alphabet ends decoding (the bytes decoded so
// far are returned).
std::vector<unsigned char> decodeLenient(const char* text);

// Strict, for what a client sends: only the alphabet, then optional "=" padding to the end (missing
// padding is accepted, as the client leaves it out). False on anything else.
bool decode(const std::string& text, std::string& bytes);

}  // namespace Base64
