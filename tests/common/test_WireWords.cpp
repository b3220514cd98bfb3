/*
 * Tests three wire-format helpers through their public calls only. Base64 decoding is checked
 * against padded, unpadded and malformed input, then through a full encode and decode round trip.
 * TransferMode words and modes are checked in both directions. TransferUrl splitting into host,
 * port and path is checked along with the single-part accessors, which must agree with split() on
 * every case.
 */
#include "common/Base64.h"
#include "common/TransferMode.h"
#include "common/TransferUrl.h"

#include <gtest/gtest.h>

TEST(Base64, StrictDecodingTakesPaddedAndUnpaddedAndRefusesTheRest)
{
    // Each case gives an input, whether decoding must succeed and, when it does, the exact bytes
    // expected. A space, a newline, a character after the padding and '-' must all be refused.
    const struct {
        const char* in;
        bool ok;
        const char* out;
    } cases[] = {
        {"", true, ""},
        {"aGVsbG8", true, "hello"},  // the client leaves the padding out
        {"aGVsbG8=", true, "hello"},
        {"dTpw", true, "u:p"},
        {"YQ==", true, "a"},
        {"aGVs bG8", false, ""},
        {"aGVsbG8=x", false, ""},
        {"aGV\nsbG8", false, ""},
        {"aG-sbG8", false, ""},
    };
    for (const auto& c : cases) {
        // Pre-filled with other text so that a passing case shows decode replaces the output
        // rather than appending to it.
        std::string bytes = "left over";
        EXPECT_EQ(Base64::decode(c.in, bytes), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(bytes, c.out) << c.in;
        }
    }
    std::string all;
    // Every byte value from 0 to 255 goes through encode and back, so no byte may be lost or
    // changed on the way.
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    std::string back;
    ASSERT_TRUE(Base64::decode(Base64::encode(all), back));
    EXPECT_EQ(back, all);
}

TEST(TransferMode, WordsAndModesMapBothWays)
{
    // Each real mode must survive the trip to its word and back unchanged.
    for (TransferMode::Mode m : {TransferMode::MODE_DIRECT, TransferMode::MODE_UPLOAD, TransferMode::MODE_HYBRID})
        EXPECT_EQ(TransferMode::fromWord(TransferMode::word(m)), m);
    EXPECT_STREQ(TransferMode::word(TransferMode::MODE_UPLOAD), "upload");
    EXPECT_STREQ(TransferMode::word(TransferMode::MODE_NONE), "");
    // An int that is no mode at all, like 17, gets the same empty word as MODE_NONE.
    EXPECT_STREQ(TransferMode::word(17), "");
    // fromWord does not ignore case: a capitalised word maps to MODE_NONE, like unknown and empty
    // words.
    EXPECT_EQ(TransferMode::fromWord("Direct"), TransferMode::MODE_NONE);
    EXPECT_EQ(TransferMode::fromWord("link_sharing"), TransferMode::MODE_NONE);
    EXPECT_EQ(TransferMode::fromWord(""), TransferMode::MODE_NONE);
}

TEST(TransferUrl, SplitsHostPortAndPath)
{
    // For a failing URL every part and accessor is expected to be empty. The authority keeps IPv6
    // brackets and the port, while host drops the brackets. The path keeps the query but not the
    // fragment, and a URL with no path gives an empty path.
    const struct {
        const char* url;
        bool ok;
        const char* host;
        const char* port;
        const char* path;
        const char* authority;
    } cases[] = {
        {"http://10.0.0.5:8080/ostrel/k/0?x=1#frag", true, "10.0.0.5", "8080", "/ostrel/k/0?x=1", "10.0.0.5:8080"},
        {"http://example.test/a%20b", true, "example.test", "", "/a%20b", "example.test"},
        {"http://[::1]:8080/x", true, "::1", "8080", "/x", "[::1]:8080"},
        {"http://[fe80::1]/x", true, "fe80::1", "", "/x", "[fe80::1]"},
        {"http://127.0.0.1:9", true, "127.0.0.1", "9", "", "127.0.0.1:9"},
        {"/relative/path", false, "", "", "", ""},
        {"http://bad host/", false, "", "", "", ""},
        {"", false, "", "", "", ""},
    };
    for (const auto& c : cases) {
        TransferUrl::Parts parts;
        EXPECT_EQ(TransferUrl::split(c.url, parts), c.ok) << c.url;
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
        EXPECT_EQ(TransferUrl::authority(c.url), c.authority) << c.url;
        EXPECT_EQ(TransferUrl::host(c.url), c.host) << c.url;
        EXPECT_EQ(TransferUrl::path(c.url), c.path) << c.url;
    }
}
