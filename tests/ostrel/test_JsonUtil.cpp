/*
 * Tests the JSON getters and setters against jsoncpp values. The getters take a key and a default,
 * and they return the default whenever the key is missing, the holder is not an object, or the
 * value cannot convert to the requested type. The narrow text getter renders numbers and booleans
 * as text. The wide text getter decodes UTF-8 and drops malformed sequences. The setters skip
 * empty std::string, empty std::wstring and null pointers, but keep empty string literals and
 * zero.
 */
#include "ostrel/JsonUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <json/reader.h>

using namespace Ostrel;

namespace {

// A parse failure is recorded as a test failure, yet the value is still returned, so later
// expectations fail with their own messages instead of crashing.
Json::Value parse(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
    return value;
}

// The document holds one value of each JSON type plus two large integers: big fits long long but
// not int, and huge fits only unsigned 64-bit, as the number cases below show.
const char* kDoc = R"({
    "s": "text", "n": 42, "neg": -7, "big": 9007199254740993, "huge": 18446744073709551615,
    "f": 3.75, "t": true, "fl": false, "o": {"a": 1}, "arr": [1, 2], "null": null,
    "numstr": "12", "empty": "", "utf": "\u00e9\u20ac"
})";

}  // namespace

TEST(JsonUtil, NarrowTextGetter)
{
    const Json::Value doc = parse(kDoc);
    struct Case {
        const char* key;
        const char* def;
        std::string out;
    };
    // Numbers and booleans get a text form, while objects, arrays and null fall back to the
    // default; a null default with a missing key gives an empty string.
    const std::vector<Case> cases = {
        {"s", "d", "text"}, {"missing", "d", "d"}, {"n", "d", "42"},
        {"t", "d", "true"}, {"empty", "d", ""},    {"o", "d", "d"},  // an object has no string form
        {"arr", "d", "d"},  {"null", "d", "d"},    {"missing", nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getJsonValue(doc, c.key, c.def), c.out) << c.key;
}

TEST(JsonUtil, WideTextGetterSkipsMalformedUtf8)
{
    const Json::Value doc = parse(kDoc);
    // The escapes in kDoc arrive as UTF-8 after parsing and must decode back to the same two wide
    // characters.
    EXPECT_EQ(getJsonValue(doc, "utf", L"d"), std::wstring(L"\u00e9\u20ac"));
    EXPECT_EQ(getJsonValue(doc, "missing", L"d"), std::wstring(L"d"));
    EXPECT_EQ(getJsonValue(doc, "o", L"d"), std::wstring(L"d"));

    struct Case {
        std::string raw;
        std::wstring out;
    };
    // Each raw value puts an invalid UTF-8 sequence next to plain ASCII letters. Only the letters
    // may survive, proving that decoding skips bad bytes rather than giving up on the whole
    // string.
    const std::vector<Case> cases = {
        {"a\xC3"
         "b",
         L"ab"},  // truncated sequence
        {"\xC0\xAF"
         "x",
         L"x"},  // overlong form
        {"\xED\xA0\x80"
         "y",
         L"y"},  // surrogate
        {"\xF4\x90\x80\x80"
         "z",
         L"z"},             // above U+10FFFF
        {"ok\xFF", L"ok"},  // invalid lead byte
    };
    for (const Case& c : cases) {
        Json::Value object(Json::objectValue);
        object["m"] = c.raw;  // jsoncpp stores the bytes as given
        EXPECT_EQ(getJsonValue(object, "m", L"d"), c.out);
    }
}

TEST(JsonUtil, NumberAndBoolGettersFallBackOnAnyConversionError)
{
    const Json::Value doc = parse(kDoc);
    struct IntCase {
        const char* key;
        int out;
    };
    // Conversion rules shown here: a double is truncated (3.75 gives 3), true gives 1, a numeric
    // string is not parsed, and a value outside int range falls back.
    for (const IntCase& c : std::vector<IntCase>{{"n", 42},
                                                 {"neg", -7},
                                                 {"f", 3},
                                                 {"t", 1},
                                                 {"missing", -1},
                                                 {"o", -1},
                                                 {"arr", -1},
                                                 {"s", -1},
                                                 {"numstr", -1},
                                                 {"big", -1},
                                                 {"null", -1}})
        EXPECT_EQ(getJsonValue(doc, c.key, -1), c.out) << c.key;

    struct LongCase {
        const char* key;
        long long out;
    };
    // big comes back exactly as long long, while huge exceeds long long and falls back.
    for (const LongCase& c :
         std::vector<LongCase>{{"big", 9007199254740993LL}, {"neg", -7}, {"huge", -1}, {"o", -1}, {"s", -1}})
        EXPECT_EQ(getJsonValue(doc, c.key, -1LL), c.out) << c.key;

    struct ULongCase {
        const char* key;
        unsigned long long out;
    };
    // A negative number does not wrap into unsigned; it returns the default 5.
    for (const ULongCase& c :
         std::vector<ULongCase>{{"huge", ULLONG_MAX}, {"n", 42}, {"neg", 5}, {"o", 5}, {"missing", 5}})
        EXPECT_EQ(getJsonValue(doc, c.key, 5ULL), c.out) << c.key;

    struct BoolCase {
        const char* key;
        bool def;
        bool out;
    };
    // A nonzero number reads as true. A string falls back to whichever default is passed, so both
    // defaults are tried for s.
    for (const BoolCase& c : std::vector<BoolCase>{{"t", false, true},
                                                   {"fl", true, false},
                                                   {"n", false, true},
                                                   {"missing", true, true},
                                                   {"o", true, true},
                                                   {"s", false, false},
                                                   {"s", true, true}})
        EXPECT_EQ(getJsonValue(doc, c.key, c.def), c.out) << c.key;
}

TEST(JsonUtil, GettersOnNonObjectsReturnDefaults)
{
    // Null, an array, a number and a string each make every getter return its default.
    for (const Json::Value& v : {Json::Value(), Json::Value(Json::arrayValue), Json::Value(3), Json::Value("x")}) {
        EXPECT_EQ(getJsonValue(v, "k", "d"), "d");
        EXPECT_EQ(getJsonValue(v, "k", L"d"), std::wstring(L"d"));
        EXPECT_EQ(getJsonValue(v, "k", 9), 9);
        EXPECT_EQ(getJsonValue(v, "k", true), true);
    }
}

TEST(JsonUtil, SettersLeaveOutEmptyStrings)
{
    Json::Value o(Json::objectValue);
    // Empty std::string and std::wstring and null pointers add no member, while the empty literals
    // below are kept.
    setJsonValue(o, "emptyString", std::string());
    setJsonValue(o, "emptyWide", std::wstring());
    setJsonValue(o, "nullText", static_cast<const char*>(nullptr));
    setJsonValue(o, "nullWide", static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(o.size(), 0u);

    setJsonValue(o, "emptyText", "");
    setJsonValue(o, "emptyWideText", L"");
    setJsonValue(o, "string", std::string("v"));
    setJsonValue(o, "wide", std::wstring(L"\u00e9"));
    setJsonValue(o, "wideText", L"\u20ac");
    setJsonValue(o, "ulong", 18446744073709551615UL);
    setJsonValue(o, "int", -5);
    setJsonValue(o, "zero", 0);

    ASSERT_TRUE(o.isMember("emptyText"));
    EXPECT_EQ(o["emptyText"].asString(), "");
    ASSERT_TRUE(o.isMember("emptyWideText"));
    EXPECT_EQ(o["string"].asString(), "v");
    // Wide input is stored as UTF-8 bytes: é becomes C3 A9 and € becomes E2 82 AC.
    EXPECT_EQ(o["wide"].asString(), "\xC3\xA9");
    EXPECT_EQ(o["wideText"].asString(), "\xE2\x82\xAC");
    EXPECT_TRUE(o["ulong"].isUInt64());
    EXPECT_EQ(o["ulong"].asUInt64(), 18446744073709551615ULL);
    EXPECT_EQ(o["int"].asInt(), -5);
    // Only empty strings are dropped, not zero numbers.
    EXPECT_TRUE(o.isMember("zero"));
    // The eight members are the two empty literals, string, wide, wideText, ulong, int and zero.
    EXPECT_EQ(o.size(), 8u);
}
