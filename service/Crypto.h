#pragma once

#include <string>

namespace Service {
namespace Crypto {

std::string randomHex(size_t bytes);
// A uniformly drawn decimal string of the given length (leading zeros allowed).
std::string randomDigits(size_t length);
// Salted PBKDF2-SHA256, hex encoded.
std::string hashSecret(const std::string& salt, const std::string& secret);
bool verifySecret(const std::string& salt, const std::string& hash, const std::string& secret);
bool constantTimeEquals(const std::string& a, const std::string& b);

}  // namespace Crypto
}  // namespace Service
