#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/HumanFormat.h"

TEST(HumanFormat, BytesUseBinaryUnitsWithThreeSignificantDigits)
{
    const struct {
        uint64_t n;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.00 KiB"},
        {1536, "1.50 KiB"},
        {10 * 1024 + 512, "10.5 KiB"},
        {300ULL << 20, "300 MiB"},
        {(1ULL << 20) - 1, "1.00 MiB"},  // never "1024 KiB"
        {(1ULL << 30) * 2, "2.00 GiB"},
        {(1ULL << 40) * 5 / 4, "1.25 TiB"},
        {std::numeric_limits<uint64_t>::max(), "16.0 EiB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HumanFormat::bytes(c.n), c.text) << c.n;
}

TEST(HumanFormat, RatesAreSizesPerSecondAndNothingForUnknown)
{
    EXPECT_EQ(HumanFormat::rate(2.5 * 1024 * 1024), "2.50 MiB/s");
    EXPECT_EQ(HumanFormat::rate(0), "0 B/s");
    EXPECT_EQ(HumanFormat::rate(-5), "0 B/s");
    EXPECT_EQ(HumanFormat::rate(std::nan("")), "0 B/s");
    EXPECT_EQ(HumanFormat::rate(std::numeric_limits<double>::infinity()), "0 B/s");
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
