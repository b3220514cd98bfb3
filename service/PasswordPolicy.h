#pragma once

#include <string>

namespace Service {
namespace PasswordPolicy {

// Whether `password` may protect the account `userId`: 8 to 128 characters, not one character
// repeated, not the user id (nor its part before '@'), and not among the 10,000 most common
// passwords (service/common-passwords.txt); case does not matter for the last two.
bool acceptable(const std::string& password, const std::string& userId);

// Whether `userId` can name an account: 3 to 64 of the letters a-z and A-Z, digits and "._@+-".
// Anything else, look-alike letters from other scripts included, is refused rather than mapped.
bool validUserId(const std::string& userId);

}  // namespace PasswordPolicy
}  // namespace Service
