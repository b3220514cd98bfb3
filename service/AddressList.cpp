/*
 * Parses a comma-separated list of addresses and prefix networks into byte form and tests
 * addresses against it. toBytes turns both entries and queried addresses into network-order bytes,
 * so IPv4-mapped IPv6 addresses match plain IPv4 entries. family holds the byte length, 4 or 16,
 * and lists of different lengths never match each other.
 */
#include "service/AddressList.h"

#include <cstring>

#include <arpa/inet.h>

namespace Service {

namespace {

// The address in network order; its length (4 or 16), 0 when it is not one.
int toBytes(const std::string& text, unsigned char* out)
{
    // out must hold 16 bytes; an IPv6 parse writes all of them.
    if (inet_pton(AF_INET, text.c_str(), out) == 1)
        return 4;
    if (inet_pton(AF_INET6, text.c_str(), out) == 1) {
        // An IPv4 client on a dual-stack socket shows up as ::ffff:a.b.c.d.
        static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (std::memcmp(out, kMapped, 12) == 0) {
            std::memmove(out, out + 12, 4);
            return 4;
        }
        return 16;
    }
    return 0;
}

}  // namespace

bool AddressList::parse(const std::string& text, std::string& error)
{
    networks_.clear();
    size_t pos = 0;
    // The <= lets the text after the last comma, or the whole text when there is none, count as an
    // entry. Empty pieces, as in "a,,b" or a trailing comma, are skipped.
    while (pos <= text.size()) {
        size_t end = text.find(',', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string entry = text.substr(pos, end - pos);
        pos = end + 1;
        entry.erase(0, entry.find_first_not_of(' '));
        entry.erase(entry.find_last_not_of(' ') + 1);
        if (entry.empty())
            continue;
        Network n;
        const size_t slash = entry.find('/');
        const int length = toBytes(entry.substr(0, slash), n.bytes);
        if (length == 0) {
            error = "\"" + entry + "\" is not an address or network";
            return false;
        }
        n.family = length;
        // With no slash the entry is a single address: /32 for IPv4, /128 for IPv6.
        n.prefix = length * 8;
        if (slash != std::string::npos) {
            const std::string bits = entry.substr(slash + 1);
            if (bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(bits) > length * 8) {
                error = "\"" + entry + "\" has a bad prefix length";
                return false;
            }
            n.prefix = std::stoi(bits);
        }
        networks_.push_back(n);
    }
    return true;
}

bool AddressList::contains(const std::string& address) const
{
    unsigned char bytes[16] = {};
    const int length = toBytes(address, bytes);
    if (length == 0)
        return false;
    for (const Network& n : networks_) {
        if (n.family != length)
            continue;
        const int whole = n.prefix / 8, rest = n.prefix % 8;
        if (std::memcmp(bytes, n.bytes, whole) != 0)
            continue;
        // When rest is 0, bytes[whole] is not read, which matters for /128, where whole is 16.
        if (rest == 0 || ((bytes[whole] ^ n.bytes[whole]) & (0xff << (8 - rest)) & 0xff) == 0)
            return true;
    }
    return false;
}

}  // namespace Service
