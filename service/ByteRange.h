#pragma once

#include <cstdint>
#include <string>

namespace Service {

// The byte ranges of the relay and the link downloads. Numbers must be clean decimals (as the
// shared header helpers require), so a client can never steer a seek with a sign or blanks.
enum class RangeCheck { Whole, Part, Unsatisfiable, Malformed };

// "Range: bytes=N-", "bytes=N-M" or "bytes=-K" against a body of `size` bytes; on Part, the
// first and last index to send (last < first only for "bytes=SIZE-", an empty rest).
RangeCheck checkRange(const std::string& header, uint64_t size, uint64_t& first, uint64_t& last);

// "Content-Range: bytes N-E/S" of an upload. Peers write the total where HTTP puts the last
// index, so E may be S; E below N, E beyond S or S other than `size` is inconsistent.
bool checkContentRange(const std::string& header, uint64_t size, uint64_t& start);

}  // namespace Service
