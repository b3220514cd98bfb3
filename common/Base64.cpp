/*
 * Encodes and decodes standard Base64 by shifting bits through a small buffer. encode emits a
 * character whenever at least six bits are held and fills the last character with zero bits
 * instead of writing "=". Both decoders gather six bits per character and emit a byte each time
 * eight are held.
 */
#include "common/Base64.h"

#include <cstring>

namespace Base64 {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sixBits(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

std::string encode(const unsigned char* bytes, std::size_t length)
{
    std::string out;
    if (!bytes)
        return out;
    // Four characters per three bytes, rounded up: 5 bytes reserve 7, and encode writes exactly 7.
    out.reserve((length * 4 + 2) / 3);
    unsigned int buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < length; ++i) {
        buffer = (buffer << 8) | bytes[i];
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[(buffer >> bits) & 0x3F];
        }
        // Keeps only the bits not yet written, so the buffer never holds more than 13 bits.
        buffer &= (1u << bits) - 1;
    }
    if (bits > 0)
        out += kAlphabet[(buffer << (6 - bits)) & 0x3F];
    return out;
}

std::vector<unsigned char> decodeLenient(const char* text)
{
    std::vector<unsigned char> out;
    if (!text)
        return out;
    // Four characters carry three bytes, so the length times 3/4 bounds the output for text
    // without padding or blanks.
    out.reserve(std::strlen(text) * 3 / 4);
    unsigned int buffer = 0;
    int bits = 0;
    for (const char* p = text; *p; ++p) {
        if (isBlank(*p))
            continue;
        const int value = *p == '=' ? 0 : sixBits(*p);
        if (value < 0)
            break;
        buffer = (buffer << 6) | static_cast<unsigned int>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>((buffer >> bits) & 0xFF));
            buffer &= (1u << bits) - 1;
        }
    }
    return out;
}

bool decode(const std::string& text, std::string& bytes)
{
    bytes.clear();
    unsigned int buffer = 0;
    int bits = 0;
    size_t i = 0;
    // Reads up to the first "="; from there on only "=" may appear.
    for (; i < text.size() && text[i] != '='; ++i) {
        const int value = sixBits(text[i]);
        if (value < 0)
            return false;
        // Masked to 16 bits; only the low bits still to be emitted matter, so older ones may fall
        // away.
        buffer = ((buffer << 6) | static_cast<unsigned int>(value)) & 0xFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // Anything but "=" after the first "=" fails, so "QQ=A" is rejected while "QQ" and "QQ==" both
    // decode to "A".
    for (; i < text.size(); ++i)
        if (text[i] != '=')
            return false;
    return true;
}

}  // namespace Base64
