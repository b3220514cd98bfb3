/*
 * Parses HTTP Range and Content-Range headers and bare decimals strictly, and formats
 * Content-Range values. Each parser must consume the whole text, with no spaces, signs or lists of
 * ranges. Numbers go through readDigits, and startsWith matches the case-sensitive unit prefix.
 */
#include "ostrel/HttpRange.h"

#include <cstdint>

namespace Ostrel {

namespace {

// Any parsed number fits a signed 64-bit value.
constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);

// Reads digits from pos; fails on none or overflow. pos ends on the first non-digit.
bool readDigits(const std::string& s, size_t& pos, uint64_t& value, bool allowEmpty)
{
    const size_t begin = pos;
    uint64_t v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        const uint64_t digit = static_cast<uint64_t>(s[pos] - '0');
        // Stops before v * 10 + digit passes kMax. With v 922337203685477580, digit 7 gives
        // exactly INT64_MAX, while digit 8 fails because (kMax - 8) / 10 is 922337203685477579.
        if (v > (kMax - digit) / 10)
            return false;
        v = v * 10 + digit;
        ++pos;
    }
    // With allowEmpty, no digits yields 0.
    if (pos == begin && !allowEmpty)
        return false;
    value = v;
    return true;
}

bool startsWith(const std::string& s, const char* prefix, size_t& pos)
{
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= s.size() || s[i] != prefix[i])
            return false;
    pos = i;
    return true;
}

}  // namespace

bool parseDecimal(const std::string& text, uint64_t& value)
{
    size_t pos = 0;
    uint64_t v = 0;
    if (!readDigits(text, pos, v, false) || pos != text.size())
        return false;
    value = v;
    return true;
}

bool parseRangeStart(const std::string& header, uint64_t& start)
{
    size_t pos = 0;
    uint64_t first = 0, last = 0;
    // Accepts "bytes=A-" and "bytes=A-B" and returns A only. B is not compared with A, and
    // "bytes=-N" fails.
    if (!startsWith(header, "bytes=", pos) || !readDigits(header, pos, first, false))
        return false;
    if (pos >= header.size() || header[pos] != '-')
        return false;
    ++pos;
    if (!readDigits(header, pos, last, true) || pos != header.size())
        return false;
    start = first;
    return true;
}

bool parseContentRangeStart(const std::string& header, uint64_t& start)
{
    size_t pos = 0;
    uint64_t first = 0, last = 0;
    if (!startsWith(header, "bytes ", pos) || !readDigits(header, pos, first, false))
        return false;
    if (pos >= header.size() || header[pos] != '-')
        return false;
    ++pos;
    if (!readDigits(header, pos, last, true))
        return false;
    if (pos < header.size()) {
        // Only "/total" or "/*" may follow.
        if (header[pos] != '/')
            return false;
        ++pos;
        uint64_t total = 0;
        // The total is not checked against A or B.
        if (!(pos + 1 == header.size() && header[pos] == '*')
            && (!readDigits(header, pos, total, false) || pos != header.size()))
            return false;
    }
    start = first;
    return true;
}

ByteRange parseByteRange(const std::string& header, uint64_t size, uint64_t& first, uint64_t& last)
{
    size_t pos = 0;
    uint64_t a = 0, b = 0;
    if (!startsWith(header, "bytes=", pos))
        return ByteRange::Ignored;
    const bool suffix = pos < header.size() && header[pos] == '-';
    if (!suffix && !readDigits(header, pos, a, false))
        return ByteRange::Ignored;
    if (pos >= header.size() || header[pos] != '-')
        return ByteRange::Ignored;
    ++pos;
    const size_t endDigits = pos;
    // A suffix form needs digits after the dash, so "bytes=-" is ignored, while a ranged form may
    // end at the dash.
    if (!readDigits(header, pos, b, !suffix) || pos != header.size())
        return ByteRange::Ignored;
    const bool open = !suffix && pos == endDigits;
    if (suffix) {
        if (b == 0 || size == 0)
            return ByteRange::Unsatisfiable;
        // For size 100, "-30" gives 70 to 99 and "-500" the whole file; "-0" or an empty file
        // gives nothing.
        first = b >= size ? 0 : size - b;
        last = size - 1;
        return ByteRange::Satisfiable;
    }
    // For size 100, "10-" and "10-500" give 10 to 99, while "100-" and "20-10" are unsatisfiable.
    if (a >= size || (!open && b < a))
        return ByteRange::Unsatisfiable;
    first = a;
    last = open || b >= size ? size - 1 : b;
    return ByteRange::Satisfiable;
}

// last is inclusive: (0, 99, 100) gives "bytes 0-99/100".
std::string formatByteRange(uint64_t first, uint64_t last, uint64_t size)
{
    return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size);
}

std::string formatContentRange(uint64_t start, uint64_t size)
{
    return "bytes " + std::to_string(start) + "-" + std::to_string(size) + "/" + std::to_string(size);
}

}  // namespace Ostrel
