#pragma once

#include <string>
#include <vector>

namespace TestSupport {

class ServiceProcess;

struct SharedFile {
    std::string name;
    std::string bytes;
};

// Shares `files` through the service's partner double, as a user of the partner cloud does; the
// link's key, or empty when the partner refused.
std::string shareByLink(const ServiceProcess& service, const std::vector<SharedFile>& files);

}  // namespace TestSupport
