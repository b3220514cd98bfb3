#pragma once

#include <cstdint>
#include <string>

class CliContext;

// Who stands behind a key and what it holds, as the service tells a receiver before any byte moves.
struct KeyDetails {
    bool found = false;
    std::string deviceId;     // the sending device
    std::string profileName;  // the name its user gave it; may be empty
    uint64_t files = 0;
    uint64_t bytes = 0;

    // Asks the service; `found` stays false when it does not know the key or cannot be asked.
    // Runs the request on its own task and waits, so it may be called from any thread.
    static KeyDetails lookUp(CliContext& context, const std::wstring& key);
    // "Alice's laptop (device 42abc)", or just the id when the name is unknown.
    std::string sender() const;
};
