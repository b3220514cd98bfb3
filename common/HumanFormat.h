#pragma once

#include <cstdint>
#include <string>

// Sizes, rates and durations as a person reads them. Sizes use binary steps everywhere
// (1 KB = 1024 bytes) with the desktop client's unit names, so a file shows the same figure in every
// program.
namespace HumanFormat {

// "0 bytes", "512 bytes", "1.50 KB", "11.50 MB", "300.00 MB", "2.00 GB", "2048.00 GB"
std::string bytes(uint64_t n);
// bytes(n) + "/s"; "0 bytes/s" for no or an unknown rate
std::string rate(double bytesPerSecond);
// "0.4 s", "42 s", "5m 12s", "3h 20m", "2d 3h"; "?" when unknown (negative, infinite, NaN)
std::string duration(double seconds);

}  // namespace HumanFormat
