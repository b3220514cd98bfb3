#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <json/json.h>

#include "support/ServiceProcess.h"

namespace TestHttp {

struct Result {
    long status = 0;  // 0: no response
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
    Json::Value json() const;
};

using Headers = std::vector<std::string>;

Result request(const std::string& method, const std::string& url, const std::string& body, const Headers& headers = {},
               long timeoutSeconds = 30);
// PUT whose body is produced piece by piece (never held whole), `length` bytes announced.
Result putStream(const std::string& url, uint64_t length, const std::function<size_t(char*, size_t)>& produce,
                 const Headers& headers = {});
// GET whose body is handed piece by piece to `consume`.
Result getStream(const std::string& url, const std::function<void(const char*, size_t)>& consume,
                 const Headers& headers = {});

std::string basic(const std::string& id, const std::string& password);

// Requests of this thread leave from this loopback address (127.0.0.2 ...); empty: the default.
void setSourceAddress(const std::string& address);
// Sets the source address for the life of the object.
struct SourceAddress {
    explicit SourceAddress(const std::string& address) { setSourceAddress(address); }
    ~SourceAddress() { setSourceAddress(""); }
};

// HTTPS requests of every thread trust this CA (PEM file) instead of the system's; empty: the system's
// only. Set it before requests start.
void setCaFile(const std::string& path);

// A device of the service as a client would set it up: registered and signed in.
struct Device {
    std::string id, password, token;
};

class Client {
public:
    explicit Client(const TestSupport::ServiceProcess& service) : service_(service) {}

    Result api(const std::string& path, const Json::Value& body, const std::string& token,
               long timeoutSeconds = 30) const;
    Result apiBasic(const std::string& path, const Json::Value& body, const Device& d) const;
    Result session(const std::string& server, bool send, const Json::Value& body, const Device& d,
                   long timeoutSeconds = 30) const;
    Result push(const std::string& what, const std::string& token, long timeoutSeconds = 30) const;
    Device newDevice(const std::string& name = "test device") const;

private:
    const TestSupport::ServiceProcess& service_;
};

Json::Value parse(const std::string& text);

// A transfer URL as the file server hands it out, with "{SERVER_IP}" replaced by the authority of
// `server` (the file server's base URL).
std::string substitute(std::string url, const std::string& server);

}  // namespace TestHttp
