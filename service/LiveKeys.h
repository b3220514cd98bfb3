#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Service {

// Who holds which live key, and the relay space the live upload and hybrid keys still need, kept
// as running totals: key/create asks for counts and sums without looking at every live key.
// Filled from the database at start (keys from before a restart have no source address).
class LiveKeys {
public:
    struct Entry {
        std::string owner;            // device
        std::string user;             // signed-in user of the owner at creation, or empty
        std::string address;          // source address of the creation, or empty
        std::string relayToken;       // relay keys only
        std::vector<uint64_t> sizes;  // announced file sizes (relay keys)
        uint64_t outstanding = 0;     // announced bytes the relay does not hold yet
        int64_t created = 0;
        bool released = false;  // abandoned upload: its outstanding bytes no longer reserve space
    };
    struct Holder {
        std::string owner, user, address;
    };

    void put(const std::string& key, Entry entry);
    void remove(const std::string& key);
    // The keys held.
    std::vector<std::string> keys() const;

    int keysOf(const std::string& owner) const;
    int keysFrom(const std::string& address) const;
    // Announced relay bytes of the live keys of a device, user or address, leaving `except` out.
    uint64_t announcedBy(const Holder& who, const std::string& except, uint64_t& byUser, uint64_t& byAddress) const;
    // Outstanding bytes of the keys whose reservation holds, leaving `except` out.
    uint64_t reserved(const std::string& except) const;

    // The relay's files of a key changed: `stored(index)` tells the bytes held of each file.
    void refresh(const std::string& relayToken, const std::function<uint64_t(size_t)>& stored);
    // An upload's reservation lapses (abandoned) or holds again (its sender came back).
    void release(const std::string& relayToken);
    void reserve(const std::string& relayToken);
    // Relay tokens and creation times of keys whose reservation holds and still needs bytes.
    std::vector<std::pair<std::string, int64_t>> reserving() const;

private:
    struct Totals {
        int keys = 0;
        uint64_t announced = 0;
    };
    void count(const std::string& key, const Entry& e, int sign);

    mutable std::mutex mutex_;
    std::map<std::string, Entry> keys_;
    std::map<std::string, std::string> byToken_;  // relay token -> key
    std::map<std::string, Totals> owners_, users_, addresses_;
    uint64_t reserved_ = 0;
};

}  // namespace Service
