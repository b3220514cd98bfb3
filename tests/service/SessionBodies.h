#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

namespace TestHttp {

// The body of key/create and key/update: the mode and the files offered, by name and size. Like
// the client, it says it does not watch the key (the service does not read that).
inline Json::Value keyRequest(const std::string& mode, const std::vector<std::pair<std::string, uint64_t>>& files)
{
    Json::Value v;
    v["mode"] = mode;
    v["watch"] = false;
    for (const auto& f : files) {
        Json::Value e;
        e["name"] = f.first;
        e["size"] = Json::UInt64(f.second);
        v["file"].append(e);
    }
    return v;
}

// A session report on files "f0", "f1", ... of these sizes, from a device listening on
// `listenPort`; `direct` marks the report of a direct transfer.
inline Json::Value sessionReport(const std::string& key, const std::string& state, const std::vector<uint64_t>& sizes,
                                 int listenPort = 8080, bool direct = false)
{
    Json::Value v;
    v["key"] = key;
    v["state"] = state;
    v["parallel_transfer"] = false;
    if (direct)
        v["mode"] = "direct";
    for (size_t i = 0; i < sizes.size(); ++i) {
        Json::Value f;
        f["name"] = "f" + std::to_string(i);
        f["size"] = Json::UInt64(sizes[i]);
        f["time"] = 1500000000 + static_cast<int>(i);
        v["file"].append(f);
    }
    v["listen_port"] = listenPort;
    return v;
}

}  // namespace TestHttp
