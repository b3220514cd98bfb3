/*
 * Parses HTTP Range and Content-Range headers for a single byte range and formats Content-Range
 * values. parseRangeSpec and parseContentRangeSpec check the syntax, reading digits strictly with
 * a cap at INT64_MAX and allowing no spaces. The other functions check a parsed range against a
 * file size. parseByteRange and checkRange clamp the range to the size, while checkContentRange
 * requires it to fit the size exactly.
 */
#include "common/HttpRange.h"

#include <cstdint>

namespace HttpRange {

namespace {

constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);

// Reads digits from pos; fails on none (unless allowed) or overflow. pos ends on the first non-digit.
bool readDigits(const std::string& s, size_t& pos, uint64_t& value, bool allowEmpty)
{
    const size_t begin = pos;
    uint64_t v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        const uint64_t digit = static_cast<uint64_t>(s[pos] - '0');
        // Rejects before multiplying, keeping v * 10 + digit within INT64_MAX: 9223372036854775807
        // is accepted, 9223372036854775808 is not.
        if (v > (kMax - digit) / 10)
            return false;
        v = v * 10 + digit;
        ++pos;
    }
    // With allowEmpty, an empty run of digits gives 0 and leaves pos where it was.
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
    // pos is set only on success, to the length of the prefix.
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

bool parseRangeSpec(const std::string& header, RangeSpec& spec)
{
    size_t pos = 0;
    RangeSpec s;
    if (!startsWith(header, "bytes=", pos))
        return false;
    // A leading "-" marks a suffix range such as "bytes=-500", the last 500 bytes, which then
    // needs digits after the dash.
    s.suffix = pos < header.size() && header[pos] == '-';
    if (!s.suffix && !readDigits(header, pos, s.first, false))
        return false;
    if (pos >= header.size() || header[pos] != '-')
        return false;
    ++pos;
    const size_t endDigits = pos;
    // An ordinary range may leave out the end ("bytes=100-"); nothing may follow the digits, so a
    // list such as "bytes=0-1,5-6" fails.
    if (!readDigits(header, pos, s.last, !s.suffix) || pos != header.size())
        return false;
    // open means there were no end digits, which only an ordinary range may have.
    s.open = !s.suffix && pos == endDigits;
    spec = s;
    return true;
}

bool parseContentRangeSpec(const std::string& header, ContentRangeSpec& spec)
{
    size_t pos = 0;
    ContentRangeSpec s;
    if (!startsWith(header, "bytes ", pos) || !readDigits(header, pos, s.first, false))
        return false;
    if (pos >= header.size() || header[pos] != '-')
        return false;
    ++pos;
    const size_t endDigits = pos;
    if (!readDigits(header, pos, s.last, true))
        return false;
    // The end may be missing, as in "bytes 5-"; hasLast records whether it was there.
    s.hasLast = pos != endDigits;
    if (pos < header.size()) {
        // Only "/total" or "/*" may follow.
        if (header[pos] != '/')
            return false;
        ++pos;
        if (!(pos + 1 == header.size() && header[pos] == '*')) {
            if (!readDigits(header, pos, s.total, false) || pos != header.size())
                return false;
            s.hasTotal = true;
        }
    }
    spec = s;
    return true;
}

bool parseRangeStart(const std::string& header, uint64_t& start)
{
    RangeSpec spec;
    // A suffix range names no start, so it fails here.
    if (!parseRangeSpec(header, spec) || spec.suffix)
        return false;
    start = spec.first;
    return true;
}

bool parseContentRangeStart(const std::string& header, uint64_t& start)
{
    ContentRangeSpec spec;
    if (!parseContentRangeSpec(header, spec))
        return false;
    start = spec.first;
    return true;
}

ByteRange parseByteRange(const std::string& header, uint64_t size, uint64_t& first, uint64_t& last)
{
    RangeSpec spec;
    if (!parseRangeSpec(header, spec))
        return ByteRange::Ignored;
    if (spec.suffix) {
        // A zero-length suffix or an empty file cannot be satisfied.
        if (spec.last == 0 || size == 0)
            return ByteRange::Unsatisfiable;
        // A suffix longer than the file covers all of it: "bytes=-500" on 200 bytes gives 0-199,
        // and on 1000 bytes gives 500-999.
        first = spec.last >= size ? 0 : size - spec.last;
        last = size - 1;
        return ByteRange::Satisfiable;
    }
    // A start at or past the end fails; an end past the size is clamped to size - 1.
    if (spec.first >= size || (!spec.open && spec.last < spec.first))
        return ByteRange::Unsatisfiable;
    first = spec.first;
    last = spec.open || spec.last >= size ? size - 1 : spec.last;
    return ByteRange::Satisfiable;
}

RangeCheck checkRange(const std::string& header, uint64_t size, uint64_t& first, uint64_t& last)
{
    // No header means the whole file is wanted.
    if (header.empty())
        return RangeCheck::Whole;
    RangeSpec spec;
    if (!parseRangeSpec(header, spec))
        return RangeCheck::Malformed;
    if (spec.suffix) {
        if (spec.last == 0 || size == 0)
            return RangeCheck::Unsatisfiable;
        first = spec.last >= size ? 0 : size - spec.last;
        last = size - 1;
        return RangeCheck::Part;
    }
    if (!spec.open && spec.last < spec.first)
        return RangeCheck::Unsatisfiable;
    // Unlike parseByteRange, an open range that starts exactly at the size is accepted.
    if (spec.first > size || (spec.first == size && !spec.open))
        return RangeCheck::Unsatisfiable;
    first = spec.first;
    // A start at the size is the empty rest: last ends one before first.
    last = spec.first == size ? spec.first - 1 : spec.open || spec.last >= size ? size - 1 : spec.last;
    return RangeCheck::Part;
}

bool checkContentRange(const std::string& header, uint64_t size, uint64_t& start)
{
    ContentRangeSpec spec;
    if (!parseContentRangeSpec(header, spec) || !spec.hasLast || !spec.hasTotal)
        return false;
    // Needs both an end and a total; the total must equal the given size, with first no greater
    // than last and last no greater than the size.
    if (spec.total != size || spec.last > size || spec.last < spec.first || spec.first > size)
        return false;
    start = spec.first;
    return true;
}

std::string formatByteRange(uint64_t first, uint64_t last, uint64_t size)
{
    // First and last are inclusive, as in "bytes 0-99/100".
    return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size);
}

std::string formatContentRange(uint64_t start, uint64_t size)
{
    return "bytes " + std::to_string(start) + "-" + std::to_string(size) + "/" + std::to_string(size);
}

}  // namespace HttpRange
