/*
 * Checks passwords and user ids against fixed rules. acceptable measures length in UTF-8
 * characters, refuses one character repeated, the user id or its part before '@', and any entry of
 * a built-in common-password list, comparing the last two in ASCII lower case.
 */
#include "service/PasswordPolicy.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace Service {

extern const char* const kCommonPasswordsText;

namespace PasswordPolicy {

namespace {

// Folds only ASCII A-Z, so "ÄB" becomes "Äb"; bytes above 0x7F pass unchanged.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

const std::unordered_set<std::string>& commonPasswords()
{
    // Built once on first use: the text is split on '\n', a last line without one still counts,
    // and empty lines and lines starting with '#' are skipped.
    static const std::unordered_set<std::string> set = [] {
        std::unordered_set<std::string> out;
        const char* p = kCommonPasswordsText;
        while (*p) {
            const char* end = std::strchr(p, '\n');
            if (!end)
                end = p + std::strlen(p);
            const std::string line(p, end);
            if (!line.empty() && line[0] != '#')
                out.insert(lower(line));
            p = *end ? end + 1 : end;
        }
        return out;
    }();
    return set;
}

// Characters, not bytes: a UTF-8 continuation byte does not start one.
size_t characters(const std::string& s)
{
    return static_cast<size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

bool acceptable(const std::string& password, const std::string& userId)
{
    const size_t length = characters(password);
    // Length counts characters but the cap counts bytes: eight two-byte characters (16 bytes)
    // pass, while 64 four-byte characters (256 bytes) fail.
    if (length < 8 || password.size() > 128)
        return false;
    if (std::all_of(password.begin(), password.end(), [&](char c) { return c == password[0]; }))
        return false;
    const std::string folded = lower(password);
    const std::string id = lower(userId);
    // With no '@', find gives npos and substr keeps the whole id, so both tests compare the same
    // string.
    if (folded == id || folded == id.substr(0, id.find('@')))
        return false;
    return commonPasswords().count(folded) == 0;
}

bool validUserId(const std::string& id)
{
    if (id.size() < 3 || id.size() > 64)
        return false;
    for (char ch : id) {
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        const bool digit = ch >= '0' && ch <= '9';
        if (!(letter || digit || ch == '.' || ch == '_' || ch == '-' || ch == '@' || ch == '+'))
            return false;
    }
    return true;
}

}  // namespace PasswordPolicy
}  // namespace Service
