/*
 * Supplies random hex and decimal strings, PBKDF2-SHA256 secret hashing and a constant-time
 * comparison, all through OpenSSL. verifySecret rehashes the candidate with the stored salt and
 * compares the two hex strings with constantTimeEquals. Both random functions throw runtime_error
 * when OpenSSL yields no bytes.
 */
#include "service/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace Service {
namespace Crypto {

namespace {
const char* kHex = "0123456789abcdef";

// Each byte becomes two lowercase characters, high nibble first, so 0xA3 gives "a3" and the output
// is twice n long.
std::string hex(const unsigned char* data, size_t n)
{
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 15];
    }
    return out;
}
}  // namespace

std::string randomHex(size_t bytes)
{
    std::string buffer(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&buffer[0]), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random bytes");
    return hex(reinterpret_cast<const unsigned char*>(buffer.data()), bytes);
}

std::string randomDigits(size_t length)
{
    std::string out;
    while (out.size() < length) {
        unsigned char b = 0;
        if (RAND_bytes(&b, 1) != 1)
            throw std::runtime_error("no random bytes");
        if (b < 250)  // rejection keeps the digits uniform
            out += static_cast<char>('0' + b % 10);
    }
    return out;
}

std::string hashSecret(const std::string& salt, const std::string& secret)
{
    unsigned char out[32];
    // 4096 iterations produce a 32-byte key, so the result is 64 hex characters.
    PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), 4096,
                      EVP_sha256(), sizeof out, out);
    return hex(out, sizeof out);
}

bool verifySecret(const std::string& salt, const std::string& hash, const std::string& secret)
{
    return constantTimeEquals(hashSecret(salt, secret), hash);
}

bool constantTimeEquals(const std::string& a, const std::string& b)
{
    // The length test comes first because CRYPTO_memcmp compares a fixed count of bytes from both
    // buffers.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace Crypto
}  // namespace Service
