#pragma once

#include <cstdint>
#include <string>

// The byte ranges of every HTTP exchange in the system: the engine's peer channels, the relay and
// the link page. One syntax parser underneath, with the rules each reader applies on top. Every
// number must be a clean decimal that fits in 63 bits; anything else is refused, so a peer can never
// steer a seek with a sign, blanks or an overflow.
namespace HttpRange {

// Digits only, no sign or blanks, at most INT64_MAX.
bool parseDecimal(const std::string& text, uint64_t& value);

// One range of "Range: bytes=A-B", "bytes=A-" or the suffix "bytes=-N", as written, not yet held
// against a size. Several ranges, other units or unclean digits do not parse.
struct RangeSpec {
    bool suffix = false;  // "bytes=-N": the last N bytes, N in `last`
    bool open = false;    // "bytes=A-": no end given
    uint64_t first = 0;
    uint64_t last = 0;
};
bool parseRangeSpec(const std::string& header, RangeSpec& spec);

// "Content-Range: bytes N-E/S", E and "/S" optional, S may be "*".
struct ContentRangeSpec {
    uint64_t first = 0;
    bool hasLast = false;
    uint64_t last = 0;
    bool hasTotal = false;  // false for no "/S" and for "/*"
    uint64_t total = 0;
};
bool parseContentRangeSpec(const std::string& header, ContentRangeSpec& spec);

// Peers: the whole header "bytes=N-" or "bytes=N-M" (M may be empty) yields N.
bool parseRangeStart(const std::string& header, uint64_t& start);

// Peers: "bytes N-M..." yields N. The rest after the dash is not interpreted beyond requiring the
// digits that follow it to be well formed.
bool parseContentRangeStart(const std::string& header, uint64_t& start);

// A browser's single range against a resource of `size` bytes. On Satisfiable, [first, last] is the
// inclusive span to send (B past the end is cut to the last byte, a suffix longer than the resource is
// the whole of it). Unsatisfiable: a start at or past the end, an empty suffix, an end before the
// start, or an empty resource. Ignored: not one byte range; the whole resource is then sent as usual.
enum class ByteRange { Satisfiable, Unsatisfiable, Ignored };
ByteRange parseByteRange(const std::string& header, uint64_t size, uint64_t& first, uint64_t& last);

// The relay's reading of a peer's "Range" against a body of `size` bytes. Unlike a browser, a peer
// may ask for the empty rest at the end of a file ("bytes=SIZE-"): Part with last = first - 1. A
// malformed header is refused rather than ignored.
enum class RangeCheck { Whole, Part, Unsatisfiable, Malformed };
RangeCheck checkRange(const std::string& header, uint64_t size, uint64_t& first, uint64_t& last);

// The relay's reading of an upload's "Content-Range: bytes N-E/S". Peers write the total where HTTP
// puts the last index, so E may be S; E below N, E beyond S or S other than `size` is inconsistent.
bool checkContentRange(const std::string& header, uint64_t size, uint64_t& start);

// "bytes A-B/S" as HTTP defines it, B the last byte sent.
std::string formatByteRange(uint64_t first, uint64_t last, uint64_t size);

// "bytes N-S/S": peers put the total size where HTTP would put the last index, and read only N.
std::string formatContentRange(uint64_t start, uint64_t size);

}  // namespace HttpRange
