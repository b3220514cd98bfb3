#pragma once

#include <cstddef>
#include <string>

namespace BenchHttp {

// libcurl write callback: appends the body to the std::string behind `user`.
inline size_t collect(char* data, size_t size, size_t n, void* user)
{
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

// The string member `name` of a flat JSON reply, without a parser (the benches time the service,
// not a JSON library); empty when it is missing.
inline std::string member(const std::string& json, const std::string& name)
{
    const size_t at = json.find("\"" + name + "\"");
    if (at == std::string::npos)
        return "";
    const size_t open = json.find('"', json.find(':', at) + 1);
    return json.substr(open + 1, json.find('"', open + 1) - open - 1);
}

}  // namespace BenchHttp
