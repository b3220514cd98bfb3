#pragma once

#include <cstdint>
#include <string>

namespace Ostrel {

// Header parsing shared by the peer channels and the relay server. Every number must be a clean
// decimal that fits in 63 bits; anything else is refused so a peer can never steer a seek.

// Digits only, no sign or blanks, at most INT64_MAX.
bool parseDecimal(const std::string& text, uint64_t& value);

// Whole header "bytes=N-" or "bytes=N-M" (M may be empty): yields N.
bool parseRangeStart(const std::string& header, uint64_t& start);

// Header "bytes N-M..." as peers send it: yields N. The rest after the dash is not interpreted
// beyond requiring the digits that follow it to be well formed.
bool parseContentRangeStart(const std::string& header, uint64_t& start);

// A browser's single range against a resource of `size` bytes: "bytes=A-B", "bytes=A-" or the suffix
// "bytes=-N". On Satisfiable, [first, last] is the inclusive span to send (B past the end is cut to
// the last byte, a suffix longer than the resource is the whole of it). Unsatisfiable: a start at or
// past the end, an empty suffix, an end before the start, or an empty resource. Ignored: not one byte
// range (several ranges, other units, bad digits); the whole resource is then sent as usual.
enum class ByteRange { Satisfiable, Unsatisfiable, Ignored };
ByteRange parseByteRange(const std::string& header, uint64_t size, uint64_t& first, uint64_t& last);

// "bytes A-B/S" as HTTP defines it, B the last byte sent.
std::string formatByteRange(uint64_t first, uint64_t last, uint64_t size);

// "bytes N-S/S": peers put the total size where HTTP would put the last index, and read only N.
std::string formatContentRange(uint64_t start, uint64_t size);

}  // namespace Ostrel
