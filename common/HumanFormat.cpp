#include "common/HumanFormat.h"

#include <cmath>
#include <cstdio>

namespace HumanFormat {

std::string bytes(uint64_t n)
{
    static const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (n < 1024)
        return std::to_string(n) + " B";
    double v = static_cast<double>(n);
    int unit = 0;
    while (v >= 1024.0 && unit < 6) {
        v /= 1024.0;
        ++unit;
    }
    // Three significant digits, but never "1024 KiB": rounding up crosses into the next unit.
    const char* format = v >= 99.95 ? "%.0f %s" : v >= 9.995 ? "%.1f %s" : "%.2f %s";
    if (v >= 1023.5 && unit < 6) {
        v /= 1024.0;
        ++unit;
        format = "%.2f %s";
    }
    char text[32];
    std::snprintf(text, sizeof(text), format, v, units[unit]);
    return text;
}

std::string rate(double bytesPerSecond)
{
    if (!(bytesPerSecond > 0) || std::isinf(bytesPerSecond))
        return "0 B/s";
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
