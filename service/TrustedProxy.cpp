/*
 * Works out the client address behind trusted proxies by comparing addresses in canonical text.
 * canonical() sends text through inet_pton and inet_ntop, so two spellings of one address compare
 * equal. clientAddress() applies it to the peer and to each X-Forwarded-For entry, working from
 * the right.
 */
#include "service/TrustedProxy.h"

#include <arpa/inet.h>

#include <algorithm>

namespace Service {
namespace TrustedProxy {

namespace {

std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

bool trustedPeer(const std::vector<std::string>& trusted, const std::string& address)
{
    // An empty address never matches, even if the trusted list holds an empty string.
    return !address.empty() && std::find(trusted.begin(), trusted.end(), address) != trusted.end();
}

}  // namespace

std::string canonical(const std::string& text)
{
    // Empty text, or text over 64 characters, yields the empty string without parsing.
    if (text.empty() || text.size() > 64)
        return std::string();
    char out[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return ::inet_ntop(AF_INET, &v4, out, sizeof out) ? out : std::string();
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1)
        return std::string();
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::copy(v6.s6_addr + 12, v6.s6_addr + 16, reinterpret_cast<unsigned char*>(&v4));
        return ::inet_ntop(AF_INET, &v4, out, sizeof out) ? out : std::string();
    }
    return ::inet_ntop(AF_INET6, &v6, out, sizeof out) ? out : std::string();
}

std::string clientAddress(const std::vector<std::string>& trusted, const std::string& peer,
                          const std::string& forwardedFor)
{
    if (trusted.empty() || !trustedPeer(trusted, canonical(peer)))
        return peer;
    std::string rest = forwardedFor;
    while (!rest.empty()) {
        const size_t comma = rest.rfind(',');
        const std::string entry = canonical(trim(comma == std::string::npos ? rest : rest.substr(comma + 1)));
        rest = comma == std::string::npos ? std::string() : rest.substr(0, comma);
        if (entry.empty())
            break;  // the proxy wrote no usable address here: the proxy itself stands for the client
        if (!trustedPeer(trusted, entry))
            return entry;
    }
    // If every entry is trusted, the header is empty, or an entry is malformed, the peer text is
    // returned as given, not canonicalised.
    return peer;
}

}  // namespace TrustedProxy
}  // namespace Service
