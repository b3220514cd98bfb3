#pragma once

#include <cstdint>
#include <string>

// Sizes, rates and durations as a person reads them. Sizes use binary units everywhere
// (1 KiB = 1024 B), so a file shows the same figure in every program.
namespace HumanFormat {

// "0 B", "512 B", "1.50 KiB", "11.5 MiB", "300 MiB", "2.00 GiB"
std::string bytes(uint64_t n);
// bytes(n) + "/s"; "0 B/s" for no or an unknown rate
std::string rate(double bytesPerSecond);
// "0.4 s", "42 s", "5m 12s", "3h 20m", "2d 3h"; "?" when unknown (negative, infinite, NaN)
std::string duration(double seconds);

}  // namespace HumanFormat
