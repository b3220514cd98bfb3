/*
 * Checks a typed key and returns its bare form. Surrounding blanks are trimmed, an optional
 * leading letter is upper-cased, and digits are kept. Runs of blanks or dashes are allowed only
 * between digit groups. The digit count is then checked.
 */
#include "KeyFormat.h"

#include <cctype>

namespace KeyFormat {

namespace {

constexpr size_t kDigits = 6;
constexpr size_t kPartnerDigits = 7;

bool isSeparator(char c) { return c == ' ' || c == '-'; }

}  // namespace

std::string normalize(const std::string& typed)
{
    size_t begin = 0, end = typed.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(typed[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(typed[end - 1])))
        --end;
    std::string key;
    size_t i = begin;
    // Examples: " 123 - 456 " gives "123456" and "a1234567" gives "A1234567".
    if (i < end && std::isalpha(static_cast<unsigned char>(typed[i])))
        key += static_cast<char>(std::toupper(static_cast<unsigned char>(typed[i++])));
    bool afterDigit = false;
    for (; i < end; ++i) {
        const char c = typed[i];
        if (c >= '0' && c <= '9') {
            key += c;
            afterDigit = true;
        } else if (isSeparator(c) && afterDigit) {
            // A run of separators must lead to another group of digits.
            while (i + 1 < end && isSeparator(typed[i + 1]))
                ++i;
            if (i + 1 >= end)
                return std::string();
            afterDigit = false;
        } else {
            return std::string();
        }
    }
    const bool partner = !key.empty() && std::isalpha(static_cast<unsigned char>(key[0]));
    const size_t digits = key.size() - (partner ? 1 : 0);
    // A letter demands 7 digits and no letter demands 6, so "12345" and "A123456" are refused.
    if (digits != (partner ? kPartnerDigits : kDigits))
        return std::string();
    return key;
}

std::string problem(const std::string& typed)
{
    const std::string shown = typed.empty() ? std::string("an empty key") : "'" + typed + "'";
    return shown + " is not a key: a key has 6 digits (blanks or dashes between groups are fine, as in 123 456)";
}

}  // namespace KeyFormat
