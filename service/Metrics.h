#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Service {

// Counters for /metrics in the Prometheus text format: requests by endpoint and status, their
// latency, and the limits that turned requests away. Endpoints are a fixed set of labels (never
// raw paths), so the number of series stays bounded whatever clients ask for.
class Metrics {
public:
    struct Gauge {
        std::string name;
        std::string help;
        double value = 0;
    };

    void request(const std::string& endpoint, int status, double seconds);
    // The counters and then the gauges measured for this scrape.
    std::string render(const std::vector<Gauge>& gauges) const;

    static constexpr std::array<double, 11> kBuckets = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

private:
    struct Latency {
        std::array<uint64_t, kBuckets.size()> buckets{};
        uint64_t count = 0;
        double sum = 0;
    };

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, uint64_t> requests_;
    std::map<std::string, Latency> latency_;
    std::map<std::string, uint64_t> limits_;
};

}  // namespace Service
