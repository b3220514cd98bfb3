#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Defaults.h"

namespace Service {

// Command-line settings of trovanti-service.
struct ServiceOptions {
    std::string bind = "127.0.0.1";
    int port = Defaults::kServicePort;
    int partnerPort = Defaults::kPartnerPort;
    std::string dataDir;
    std::string database;  // "sqlite:PATH" or "postgresql://..."; empty until parsed: DATA/service.db
    std::string relayDir;  // relayed files; empty until parsed: DATA/relay
    std::string apiKey = Defaults::kApiKey;
    int tokenTtl = 3600;
    std::string publicUrl;
    std::string partnerPublicUrl;
    int keyTtl = 600;          // direct and hybrid keys
    int uploadKeyTtl = 86400;  // upload keys without their own "timeout"
    int maxUploadKeyTtl = 7 * 86400;
    int pushTimeout = 55;  // server side end of a "sub" long poll (504)
    int pairTimeout = 30;  // how long one side of a direct pair waits for the other
    int nearbyTtl = 600;
    int sweepInterval = 30;             // seconds between removals of expired keys and their files
    int lookupLimit = 20;               // unknown-key lookups allowed per device and per address ...
    int lookupWindow = 60;              // ... within this many seconds
    int maxBody = 2 * 1024 * 1024;      // JSON bodies (a key's file list is the largest)
    int maxPicture = 4 * 1024 * 1024;   // picture uploads and partner shares
    uint64_t bodyBudget = 64ULL << 20;  // all buffered bodies together; beyond it 503
    int headerTimeout = 10;             // a connection must complete its request headers within this
    int idleTimeout = 60;               // a started request or answer may stall this long
    int maxConnections = 4096;
    int perAddressConnections = 256;
    int workers = 8;                        // threads that run handlers; waits never hold one
    int abandonTimeout = 60;                // an upload idle this long counts as abandoned by its sender
    uint64_t uploadQuota = 0;               // announced relay bytes per device over its live keys; 0: none
    uint64_t storageReserve = 64ULL << 20;  // free space the relay never promises away
    // Bounds on what one party may hold or do; 0 turns a bound off. The defaults let an office behind
    // one address (or a load test) make 100 devices and 200 keys within a minute.
    int liveKeysPerDevice = 500;
    int liveKeysPerAddress = 2000;
    int deviceCreatesPerMinute = 150;
    int deviceCreatesPerHour = 1000;
    int keyCreatesPerMinute = 300;
    int keyCreatesPerHour = 3000;
    uint64_t userQuota = 0;                   // announced relay bytes per signed-in user
    uint64_t addressQuota = 0;                // ... and per source address
    int pushesPerMinute = 60;                 // per sender
    int pushQueue = 100;                      // pending events a device may have queued for it
    uint64_t maxPushThumbnail = 65536;        // a push's thumbnail, decoded
    int nearbySearchesPerMinute = 10;         // per device
    bool trustDeviceIp = false;               // use the "device_ip" a peer claims instead of its source address
    int guessFree = 5;                        // wrong passwords per user, device or address before delays start
    int guessMaxDelay = 900;                  // the doubling delay after further wrong passwords stops here
    int registerLimit = 5;                    // accounts one device may register per hour (an address: 4 times as many)
    std::vector<std::string> trustedProxies;  // connections from these may name the client in X-Forwarded-For
    std::string logFile;
    std::string tlsCert;  // PEM certificate (chain) and its key: both listeners speak HTTPS
    std::string tlsKey;
    std::string metricsFrom = "127.0.0.0/8,::1";  // who may read /metrics: addresses or networks
    std::string configFile;                       // settings read before the command line
    std::string backupPath;                       // --backup: copy the database there and leave

    // Parses argv; on failure or --help fills message and returns false (exitCode says which).
    bool parse(int argc, char** argv, std::string& message, int& exitCode);
    static std::string usage();

private:
    bool parseArgs(const std::vector<std::string>& args, std::string& message, int& exitCode);
    // Settings "name = value", one a line, named as the flags without their dashes.
    bool readConfig(const std::string& path, std::string& message, int& exitCode);
    bool finish(std::string& message, int& exitCode);
};

}  // namespace Service
