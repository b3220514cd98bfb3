/*
 * Gathers request counts by endpoint and status, a latency histogram per endpoint and counts of
 * requests turned away by a limit, all under one mutex, and writes them with caller-measured
 * gauges as Prometheus text exposition. request is called once per answer; render reads a
 * consistent snapshot.
 */
#include "service/Metrics.h"

#include <cstdio>

namespace Service {

namespace {

// %.15g keeps bucket bounds short, e.g. 0.005 prints as "0.005" and 10 as "10".
std::string number(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// Which limit an answer's status stands for; null when it is none.
const char* limitOf(int status)
{
    switch (status) {
    case 413: return "body_size";
    case 429: return "rate";
    case 503: return "busy";
    case 507: return "storage";
    default: return nullptr;
    }
}

}  // namespace

constexpr std::array<double, 11> Metrics::kBuckets;

void Metrics::request(const std::string& endpoint, int status, double seconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++requests_[{endpoint, status}];
    Latency& l = latency_[endpoint];
    // Buckets are cumulative: a 0.03 s request counts in each bound from 0.05 up, 8 of the 11. A
    // request over 10 s is in no bucket, only in count, which render prints as the +Inf bucket.
    for (size_t i = 0; i < kBuckets.size(); ++i)
        if (seconds <= kBuckets[i])
            ++l.buckets[i];
    ++l.count;
    l.sum += seconds;
    // Only 413, 429, 503 and 507 map to a limit; other statuses leave limits_ alone.
    if (const char* limit = limitOf(status))
        ++limits_[limit];
}

std::string Metrics::render(const std::vector<Gauge>& gauges) const
{
    std::string out;
    std::lock_guard<std::mutex> lock(mutex_);
    out +=
        "# HELP trovanti_requests_total HTTP requests answered, by endpoint and status.\n"
        "# TYPE trovanti_requests_total counter\n";
    for (const auto& r : requests_)
        out += "trovanti_requests_total{endpoint=\"" + r.first.first + "\",status=\"" + std::to_string(r.first.second) +
               "\"} " + std::to_string(r.second) + "\n";
    out +=
        "# HELP trovanti_request_duration_seconds Time from a request's arrival to the end of its answer.\n"
        "# TYPE trovanti_request_duration_seconds histogram\n";
    for (const auto& l : latency_) {
        const std::string label = "endpoint=\"" + l.first + "\"";
        for (size_t i = 0; i < kBuckets.size(); ++i)
            out += "trovanti_request_duration_seconds_bucket{" + label + ",le=\"" + number(kBuckets[i]) + "\"} " +
                   std::to_string(l.second.buckets[i]) + "\n";
        out += "trovanti_request_duration_seconds_bucket{" + label + ",le=\"+Inf\"} " + std::to_string(l.second.count) +
               "\n";
        out += "trovanti_request_duration_seconds_sum{" + label + "} " + number(l.second.sum) + "\n";
        out += "trovanti_request_duration_seconds_count{" + label + "} " + std::to_string(l.second.count) + "\n";
    }
    out +=
        "# HELP trovanti_limits_tripped_total Requests turned away by a limit: body size (413), rate (429), "
        "busy (503) or storage (507).\n"
        "# TYPE trovanti_limits_tripped_total counter\n";
    // The fixed list prints every limit label, at zero when none tripped.
    for (const char* limit : {"body_size", "rate", "busy", "storage"}) {
        const auto it = limits_.find(limit);
        out += std::string("trovanti_limits_tripped_total{limit=\"") + limit + "\"} " +
               std::to_string(it == limits_.end() ? 0 : it->second) + "\n";
    }
    // Gauges are printed as given and never stored.
    for (const Gauge& g : gauges)
        out += "# HELP " + g.name + " " + g.help + "\n# TYPE " + g.name + " gauge\n" + g.name + " " + number(g.value) +
               "\n";
    return out;
}

}  // namespace Service
