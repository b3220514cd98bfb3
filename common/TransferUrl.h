#pragma once

#include <string>

// A transfer URL ("http://host:port/path?query#fragment") taken apart the same way by the peer
// server (which file a request names), the session (which peer to leave out, which address to put
// in a template) and the link-sharing receive (which host answers).
namespace TransferUrl {

struct Parts {
    std::string host;  // without the brackets of an IPv6 address
    std::string port;  // as written; empty when the URL has none
    std::string path;  // from the first "/" after the authority up to "#", query included
    bool bracketed = false;
};

// False for what does not parse as a URI or has no host.
bool split(const std::string& url, Parts& parts);

// "host:port" (or "host") as the URL writes it, brackets included; empty when it does not split.
std::string authority(const std::string& url);
// The path part; empty when the URL does not split.
std::string path(const std::string& url);
// The host alone; empty when the URL does not split.
std::string host(const std::string& url);

}  // namespace TransferUrl
