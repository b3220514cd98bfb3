#pragma once

#include <string>
#include <vector>

namespace Service {

// Addresses and networks ("127.0.0.1", "10.0.0.0/8", "::1", "fd00::/8"), IPv4 and IPv6.
class AddressList {
public:
    // A comma-separated list; false with the reason for the first entry that is not one.
    bool parse(const std::string& text, std::string& error);
    // Whether the textual address lies in one of the entries.
    bool contains(const std::string& address) const;

private:
    struct Network {
        int family = 0;
        unsigned char bytes[16] = {};
        int prefix = 0;
    };
    std::vector<Network> networks_;
};

}  // namespace Service
