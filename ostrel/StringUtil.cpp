/*
 * Converts between UTF-8 bytes and wide strings, one code point per wchar_t. Input that is not a
 * valid scalar value is dropped rather than reported, so both functions always return a string.
 * fromUtf8 reads a lead byte, then its continuation bytes, then checks the range of the result.
 * toUtf8 picks the byte count from the size of each code point.
 */
#include "ostrel/StringUtil.h"

namespace Ostrel {

std::wstring fromUtf8(const std::string& bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        // The lead byte sets the sequence length, its payload bits and the smallest value allowed
        // for that length. For example, 0xE2 gives len 3, cp 0x02 and minimum 0x800.
        size_t len;
        char32_t cp;
        char32_t minimum;
        if ((lead & 0xE0) == 0xC0) {
            len = 2;
            cp = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            len = 3;
            cp = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            len = 4;
            cp = lead & 0x07;
            minimum = 0x10000;
        } else {
            ++i;  // continuation byte or invalid lead: skip it alone
            continue;
        }
        // Each continuation byte adds six bits. E2 82 AC becomes (0x02<<6|0x02)<<6|0x2C = 0x20AC.
        // The loop also stops at the end of the input.
        size_t k = 1;
        for (; k < len && i + k < n; ++k) {
            const unsigned char c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (k < len) {
            i += k;  // truncated: drop what was read, resync at the offending byte
            continue;
        }
        i += len;
        // Some sequences are dropped whole, and i has already moved past them. These are overlong
        // forms (C0 80 decodes to 0, below the minimum 0x80), values above U+10FFFF, and
        // surrogates.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            continue;
        out.push_back(static_cast<wchar_t>(cp));
    }
    return out;
}

std::string toUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const char32_t cp = static_cast<char32_t>(wc);
        // Surrogates and values above 0x10FFFF produce no bytes. For example, U+00E9 becomes
        // 0xC0|(0xE9>>6) = C3, then 0x80|(0xE9&0x3F) = A9.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp <= 0x10FFFF) {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace Ostrel
