#pragma once

#include <string>
#include <vector>

namespace Service {
namespace TrustedProxy {

// The address in its one canonical text form (IPv4 dotted, IPv6 compressed, an IPv4-mapped
// IPv6 address as IPv4); empty when the text is no address.
std::string canonical(const std::string& text);

// The client a request comes from. Only a connection from a trusted proxy may name it, in
// X-Forwarded-For: the right-most entry that is not itself a trusted proxy. Anyone else's header
// is ignored, and so is a malformed entry where the client should stand.
std::string clientAddress(const std::vector<std::string>& trusted, const std::string& peer,
                          const std::string& forwardedFor);

}  // namespace TrustedProxy
}  // namespace Service
