/*
 * Checks the byte-range helpers against tables of header strings. parseRangeStart and
 * parseContentRangeStart read only the open start the peers send, and parseDecimal is the strict
 * number reader beneath them. parseByteRange judges a browser's Range header against a file size.
 * checkRange and checkContentRange are the relay's stricter checks, which separate malformed input
 * from ranges the file cannot satisfy. The format functions build the matching reply headers.
 */
#include "common/HttpRange.h"

#include <gtest/gtest.h>

using namespace HttpRange;

TEST(HttpRange, RangeHeaderAcceptsOnlyCleanForms)
{
    struct Case {
        const char* header;
        bool ok;
        uint64_t start;
    };
    const Case cases[] = {
        {"bytes=0-", true, 0},
        {"bytes=100-", true, 100},
        {"bytes=100-999", true, 100},
        {"bytes=9223372036854775807-", true, 9223372036854775807ULL},
        {"bytes=9223372036854775808-", false, 0},      // overflows 63 bits
        {"bytes=99999999999999999999999-", false, 0},  // overflows 64 bits
        {"bytes=-100", false, 0},                      // suffix ranges are not part of the protocol
        {"bytes=1-2,5-6", false, 0},
        {"bytes= 1-", false, 0},
        {"bytes=+1-", false, 0},
        {"bytes=1", false, 0},
        {"items=1-", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        // 77 is a sentinel. A rejected header must leave the output exactly as it was, which the
        // else branch checks.
        uint64_t start = 77;
        EXPECT_EQ(parseRangeStart(c.header, start), c.ok) << c.header;
        if (c.ok)
            EXPECT_EQ(start, c.start) << c.header;
        else
            EXPECT_EQ(start, 77u) << c.header;
    }
}

TEST(HttpRange, ContentRangeReadsFirstNumberOfPeerForm)
{
    struct Case {
        const char* header;
        bool ok;
        uint64_t start;
    };
    // The peers' form puts the total where HTTP puts the last index, and the total may be missing.
    // An empty or non-numeric total, a "*" start, a sign, 2^64, or the "=" of a request header are
    // all refused.
    const Case cases[] = {
        {"bytes 500-1000/1000", true, 500},
        {"bytes 500-999/1000", true, 500},
        {"bytes 0-/*", true, 0},
        {"bytes 500-1000", true, 500},
        {"bytes 500-1000/", false, 0},
        {"bytes 500-1000/10x", false, 0},
        {"bytes */1000", false, 0},
        {"bytes -5-10/10", false, 0},
        {"bytes 18446744073709551616-1/1", false, 0},
        {"bytes=500-", false, 0},
    };
    for (const Case& c : cases) {
        uint64_t start = 77;
        EXPECT_EQ(parseContentRangeStart(c.header, start), c.ok) << c.header;
        // Unlike the Range test, the output is not checked when a header is refused.
        if (c.ok) {
            EXPECT_EQ(start, c.start) << c.header;
        }
    }
}

TEST(HttpRange, DecimalAndFormat)
{
    uint64_t v = 0;
    EXPECT_TRUE(parseDecimal("0", v));
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(parseDecimal("1048576", v));
    EXPECT_EQ(v, 1048576u);
    // No empty input, sign, surrounding space, exponent or hex is allowed. Values from 2^63 upward
    // are refused like the range starts.
    for (const char* bad : {"", "-1", "1 ", " 1", "1e3", "0x10", "9223372036854775808"})
        EXPECT_FALSE(parseDecimal(bad, v)) << bad;
    // The peer form: the end equals the total, here 100-1000 of 1000.
    EXPECT_EQ(formatContentRange(100, 1000), "bytes 100-1000/1000");
}

// Browser ranges are clamped to the file. For size 10, "5-1000" becomes 5..9, and the suffix "-3"
// becomes the last three bytes, 7..9. A start at or past the end, an inverted range, "-0", or any
// range on an empty file is Unsatisfiable. Lists, other units, stray spaces and overflowing
// numbers are Ignored rather than refused.
TEST(HttpRange, ByteRangeOfABrowserAgainstTheSize)
{
    using HttpRange::ByteRange;
    const struct {
        const char* header;
        uint64_t size;
        ByteRange result;
        uint64_t first, last;
    } cases[] = {
        {"bytes=100-199", 314572800, ByteRange::Satisfiable, 100, 199},
        {"bytes=0-0", 10, ByteRange::Satisfiable, 0, 0},
        {"bytes=5-", 10, ByteRange::Satisfiable, 5, 9},
        {"bytes=5-1000", 10, ByteRange::Satisfiable, 5, 9},  // an end past the file is cut
        {"bytes=-3", 10, ByteRange::Satisfiable, 7, 9},
        {"bytes=-30", 10, ByteRange::Satisfiable, 0, 9},
        {"bytes=10-", 10, ByteRange::Unsatisfiable, 0, 0},
        {"bytes=10-20", 10, ByteRange::Unsatisfiable, 0, 0},
        {"bytes=5-3", 10, ByteRange::Unsatisfiable, 0, 0},
        {"bytes=-0", 10, ByteRange::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, ByteRange::Unsatisfiable, 0, 0},
        {"bytes=-5", 0, ByteRange::Unsatisfiable, 0, 0},
        {"bytes=0-1,4-5", 10, ByteRange::Ignored, 0, 0},
        {"items=0-1", 10, ByteRange::Ignored, 0, 0},
        {"bytes=-", 10, ByteRange::Ignored, 0, 0},
        {"bytes= 1-2", 10, ByteRange::Ignored, 0, 0},
        {"bytes=1-2 ", 10, ByteRange::Ignored, 0, 0},
        {"bytes=99999999999999999999-", 10, ByteRange::Ignored, 0, 0},
    };
    for (const auto& c : cases) {
        uint64_t first = 0, last = 0;
        EXPECT_EQ(HttpRange::parseByteRange(c.header, c.size, first, last), c.result) << c.header;
        if (c.result == ByteRange::Satisfiable) {
            EXPECT_EQ(first, c.first) << c.header;
            EXPECT_EQ(last, c.last) << c.header;
        }
    }
    // Unlike the peer form, this puts the last index before the total.
    EXPECT_EQ(HttpRange::formatByteRange(100, 199, 314572800), "bytes 100-199/314572800");
}

// Stricter than parseByteRange: what that function ignores comes out here as Malformed.
// "bytes=10-" on a 10-byte file is a Part with first 10 and last 9, an empty span, while 11 and
// beyond are Unsatisfiable.
TEST(HttpRange, RelayRefusesMalformedRangesAndAllowsThePeersEmptyRest)
{
    using HttpRange::RangeCheck;
    // Sentinel for first and last. The loop checks both for every row, so Whole, Unsatisfiable and
    // Malformed must leave them untouched.
    const uint64_t none = 77;
    const struct {
        const char* header;
        uint64_t size;
        RangeCheck result;
        uint64_t first, last;
    } cases[] = {
        {"", 10, RangeCheck::Whole, none, none},
        {"bytes=2-4", 10, RangeCheck::Part, 2, 4},
        {"bytes=4-", 10, RangeCheck::Part, 4, 9},
        {"bytes=4-100", 10, RangeCheck::Part, 4, 9},
        {"bytes=-3", 10, RangeCheck::Part, 7, 9},
        {"bytes=-30", 10, RangeCheck::Part, 0, 9},
        {"bytes=10-", 10, RangeCheck::Part, 10, 9},  // the empty rest of a file the peer holds whole
        {"bytes=10-12", 10, RangeCheck::Unsatisfiable, none, none},
        {"bytes=11-", 10, RangeCheck::Unsatisfiable, none, none},
        {"bytes=5-3", 10, RangeCheck::Unsatisfiable, none, none},
        {"bytes=-0", 10, RangeCheck::Unsatisfiable, none, none},
        {"bytes=-5", 0, RangeCheck::Unsatisfiable, none, none},
        {"bytes=1-2,4-5", 10, RangeCheck::Malformed, none, none},
        {"bytes=-", 10, RangeCheck::Malformed, none, none},
        {"bytes=+1-", 10, RangeCheck::Malformed, none, none},
        {"bytes=1", 10, RangeCheck::Malformed, none, none},
        {"items=1-", 10, RangeCheck::Malformed, none, none},
        {"bytes=9223372036854775808-", 10, RangeCheck::Malformed, none, none},
    };
    for (const auto& c : cases) {
        uint64_t first = none, last = none;
        EXPECT_EQ(HttpRange::checkRange(c.header, c.size, first, last), c.result) << c.header;
        EXPECT_EQ(first, c.first) << c.header;
        EXPECT_EQ(last, c.last) << c.header;
    }
}

TEST(HttpRange, RelayTakesOnlyUploadRangesConsistentWithTheFile)
{
    // The file is 10 bytes. The end may be 10 (peer form) or 9, the total must equal the file
    // size, and a start of 10 is accepted as an empty rest. An end past the size, an inverted
    // range, "*", or a missing end or total is refused.
    const struct {
        const char* header;
        bool ok;
        uint64_t start;
    } cases[] = {
        {"bytes 0-10/10", true, 0},  // the peers' form: the total where HTTP puts the last index
        {"bytes 4-10/10", true, 4},  {"bytes 4-9/10", true, 4},    {"bytes 10-10/10", true, 10},
        {"bytes 4-11/10", false, 0}, {"bytes 5-4/10", false, 0},   {"bytes 4-10/11", false, 0},
        {"bytes 4-10/*", false, 0},  {"bytes 4-/10", false, 0},    {"bytes 4-10", false, 0},
        {"bytes=4-10/10", false, 0}, {"bytes -4-10/10", false, 0},
    };
    for (const auto& c : cases) {
        uint64_t start = 77;
        EXPECT_EQ(HttpRange::checkContentRange(c.header, 10, start), c.ok) << c.header;
        // A refused header must leave start at the sentinel 77.
        EXPECT_EQ(start, c.ok ? c.start : 77) << c.header;
    }
}
