#pragma once

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include <json/json.h>

namespace TestHttp {

// Bytes that differ from one position to the next (xorshift), so that a misplaced range shows.
inline std::string pattern(size_t size, uint32_t seed)
{
    std::string s(size, '\0');
    uint32_t x = seed;
    for (auto& ch : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        ch = static_cast<char>(x);
    }
    return s;
}

// A session report about one file, "big.bin".
inline Json::Value report(const std::string& key, const std::string& state, uint64_t size)
{
    Json::Value v;
    v["key"] = key;
    v["state"] = state;
    v["parallel_transfer"] = false;
    v["file"][0]["name"] = "big.bin";
    v["file"][0]["size"] = Json::UInt64(size);
    v["file"][0]["time"] = 1500000000;
    return v;
}

// Lets a test decide how far a sender's upload has got: the PUT body is handed out only up to
// the opened mark, and cut() breaks the upload off as a killed sender would.
class Valve {
public:
    explicit Valve(const std::string& data) : data_(data) {}
    void open(uint64_t upTo)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        allowed_ = upTo;
        changed_.notify_all();
    }
    void cut()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cut_ = true;
        changed_.notify_all();
    }
    size_t produce(char* buffer, size_t max)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return cut_ || allowed_ > position_; });
        if (cut_)
            return CURL_READFUNC_ABORT;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(max, allowed_ - position_));
        data_.copy(buffer, n, position_);
        position_ += n;
        return n;
    }

private:
    const std::string& data_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t allowed_ = 0, position_ = 0;
    bool cut_ = false;
};

}  // namespace TestHttp
