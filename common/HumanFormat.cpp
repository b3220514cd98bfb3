#include "common/HumanFormat.h"

#include <cmath>
#include <cstdio>

namespace HumanFormat {

std::string bytes(uint64_t n)
{
    // The desktop client's convention, so that one file shows the same figure everywhere: binary
    // steps named "KB", "MB", "GB" with two decimals, "bytes" below 1024, nothing above "GB".
    char text[48];
    if (n > 1073741823)
        std::snprintf(text, sizeof(text), "%.2f GB", static_cast<double>(n) / 1073741824.0);
    else if (n > 1048575)
        std::snprintf(text, sizeof(text), "%.2f MB", static_cast<double>(n) / 1048576.0);
    else if (n > 1023)
        std::snprintf(text, sizeof(text), "%.2f KB", static_cast<double>(n) / 1024.0);
    else
        std::snprintf(text, sizeof(text), "%llu bytes", static_cast<unsigned long long>(n));
    return text;
}

std::string rate(double bytesPerSecond)
{
    if (!(bytesPerSecond > 0) || std::isinf(bytesPerSecond))
        return "0 bytes/s";
    return bytes(static_cast<uint64_t>(bytesPerSecond)) + "/s";
}

std::string duration(double seconds)
{
    if (!(seconds >= 0) || std::isinf(seconds))
        return "?";
    if (seconds < 0.95) {
        // A quick transfer still says how quick; "0s" reads as if nothing happened.
        char text[16];
        std::snprintf(text, sizeof(text), "%.1f s", seconds);
        return text;
    }
    const uint64_t s = static_cast<uint64_t>(seconds + 0.5);
    const uint64_t d = s / 86400, h = (s / 3600) % 24, m = (s / 60) % 60, sec = s % 60;
    if (d > 0)
        return std::to_string(d) + "d " + std::to_string(h) + "h";
    if (h > 0)
        return std::to_string(h) + "h " + std::to_string(m) + "m";
    if (m > 0)
        return std::to_string(m) + "m " + std::to_string(sec) + "s";
    return std::to_string(sec) + " s";
}

}  // namespace HumanFormat
