/*
 * Checks Range and Content-Range headers against a known body size with strict decimal parsing. A
 * single range, a byte suffix, or an open end is turned into inclusive first and last indexes. An
 * upload's start offset is accepted only when its numbers agree with the size.
 */
#include "service/ByteRange.h"

#include "ostrel/HttpRange.h"

namespace Service {

RangeCheck checkRange(const std::string& header, uint64_t size, uint64_t& first, uint64_t& last)
{
    if (header.empty())
        return RangeCheck::Whole;
    const std::string prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0)
        return RangeCheck::Malformed;
    const std::string spec = header.substr(prefix.size());
    const size_t dash = spec.find('-');
    // Lists of ranges are treated as malformed.
    if (dash == std::string::npos || spec.find(',') != std::string::npos)
        return RangeCheck::Malformed;
    const std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    uint64_t x = 0, y = 0;
    if (a.empty()) {
        // The last y bytes.
        if (!Ostrel::parseDecimal(b, y))
            return RangeCheck::Malformed;
        if (y == 0 || size == 0)
            return RangeCheck::Unsatisfiable;
        // With size 1000, "bytes=-500" gives 500 to 999, and "bytes=-2000" gives 0 to 999.
        first = y >= size ? 0 : size - y;
        last = size - 1;
        return RangeCheck::Part;
    }
    if (!Ostrel::parseDecimal(a, x) || (!b.empty() && !Ostrel::parseDecimal(b, y)))
        return RangeCheck::Malformed;
    if (!b.empty() && y < x)
        return RangeCheck::Unsatisfiable;
    // With size 1000, "bytes=1000-" is accepted as an empty rest, while "bytes=1000-1000" and
    // "bytes=1001-" are unsatisfiable.
    if (x > size || (x == size && !b.empty()))
        return RangeCheck::Unsatisfiable;
    first = x;
    // An end past the body is cut back: "bytes=100-5000" with size 1000 gives 100 to 999.
    last = b.empty() || y >= size ? size - 1 : y;  // x == size gives an empty rest (size - 1 < x)
    if (x == size)
        last = x - 1;
    return RangeCheck::Part;
}

bool checkContentRange(const std::string& header, uint64_t size, uint64_t& start)
{
    const std::string prefix = "bytes ";
    if (header.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string spec = header.substr(prefix.size());
    const size_t dash = spec.find('-'), slash = spec.find('/');
    if (dash == std::string::npos || slash == std::string::npos || slash < dash)
        return false;
    uint64_t n = 0, e = 0, s = 0;
    if (!Ostrel::parseDecimal(spec.substr(0, dash), n) ||
        !Ostrel::parseDecimal(spec.substr(dash + 1, slash - dash - 1), e) ||
        !Ostrel::parseDecimal(spec.substr(slash + 1), s))
        return false;
    // With size 1000, "bytes 0-1000/1000" and "bytes 200-999/1000" pass and give start 0 and 200.
    // "bytes 0-1000/999" fails.
    if (s != size || e > size || e < n || n > size)
        return false;
    start = n;
    return true;
}

}  // namespace Service
