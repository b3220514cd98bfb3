/*
 * Checks the text forms used in progress output. Sizes step by 1024 from bytes through KB and MB
 * to GB, with two decimals. Rates are sizes per second, and durations use tenths below a second
 * and two units above.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/HumanFormat.h"

TEST(HumanFormat, BytesUseTheDesktopClientsUnits)
{
    const struct {
        uint64_t n;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {10 * 1024 + 512, "10.50 KB"},
        {(1ULL << 20) - 1, "1024.00 KB"},  // "MB" starts at 1048576, as in the desktop client
        {1ULL << 20, "1.00 MB"},
        {300ULL << 20, "300.00 MB"},
        {52428800 + 104858, "50.10 MB"},
        {(1ULL << 30) * 2, "2.00 GB"},
        {5368709120ULL, "5.00 GB"},
        {(1ULL << 40) * 5 / 4, "1280.00 GB"},  // no step above "GB"
    };
    for (const auto& c : cases)
        EXPECT_EQ(HumanFormat::bytes(c.n), c.text) << c.n;
}

TEST(HumanFormat, RatesAreSizesPerSecondAndNothingForUnknown)
{
    EXPECT_EQ(HumanFormat::rate(2.5 * 1024 * 1024), "2.50 MB/s");
    // Zero, negative, NaN and infinite rates all print as zero rather than as an error.
    EXPECT_EQ(HumanFormat::rate(0), "0 bytes/s");
    EXPECT_EQ(HumanFormat::rate(-5), "0 bytes/s");
    EXPECT_EQ(HumanFormat::rate(std::nan("")), "0 bytes/s");
    EXPECT_EQ(HumanFormat::rate(std::numeric_limits<double>::infinity()), "0 bytes/s");
}

TEST(HumanFormat, DurationsShowTenthsUnderASecondAndTwoUnitsAbove)
{
    const struct {
        double s;
        const char* text;
    } cases[] = {
        {0, "0.0 s"},
        {0.04, "0.0 s"},
        {0.4, "0.4 s"},
        {0.94, "0.9 s"},
        {0.96, "1 s"},
        {42.4, "42 s"},
        {59.6, "1m 0s"},
        {312, "5m 12s"},
        {3 * 3600 + 1200, "3h 20m"},
        {2 * 86400 + 3 * 3600 + 59, "2d 3h"},
        {-1, "?"},
        {std::numeric_limits<double>::infinity(), "?"},
        {std::nan(""), "?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HumanFormat::duration(c.s), c.text) << c.s;
}
