// Requests per second of a mixed API load (device sign-in, key/create, key/search, key/push) against
// several service set-ups given as NAME=BASE-URL (one SQLite instance, one PostgreSQL instance, two
// PostgreSQL instances behind nginx), rounds interleaved so all see the same machine; then the delay of
// a push stored through one instance until the long poll on another answers. Ratios against the
// first set-up are printed last, with the median and spread over rounds.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchHttp.h"
#include "common/Defaults.h"

namespace {

using BenchHttp::collect;
using BenchHttp::member;

using Clock = std::chrono::steady_clock;

// One client: its own connection (kept alive) and device.
class Client {
public:
    explicit Client(std::string base) : base_(std::move(base)), curl_(curl_easy_init())
    {
        std::string body;
        if (post("/api/v1/device/create", "{}", body) != 200)
            throw std::runtime_error("device/create failed at " + base_);
        id_ = member(body, "device_id");
        password_ = member(body, "password");
        signIn();
    }
    ~Client() { curl_easy_cleanup(curl_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    long post(const std::string& path, const std::string& json, std::string& out, bool basic = false, long timeout = 30)
    {
        out.clear();
        curl_slist* h = nullptr;
        h = curl_slist_append(h, "Content-Type: application/json");
        h = curl_slist_append(h, (std::string("Ostrel-Key: ") + Defaults::kApiKey).c_str());
        if (!basic && !token_.empty())
            h = curl_slist_append(h, ("Authorization: Bearer " + token_).c_str());
        curl_easy_setopt(curl_, CURLOPT_USERPWD, basic ? (id_ + ":" + password_).c_str() : nullptr);
        const std::string url = base_ + path;
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, h);
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, json.c_str());
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &out);
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT, timeout);
        long status = 0;
        if (curl_easy_perform(curl_) == CURLE_OK)
            curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(h);
        return status;
    }
    void signIn()
    {
        std::string body;
        if (post("/api/v1/auth/device", "{}", body, true) != 200)
            throw std::runtime_error("auth/device failed at " + base_);
        token_ = member(body, "access_token");
    }
    const std::string& id() const { return id_; }

private:
    std::string base_;
    CURL* curl_;
    std::string id_, password_, token_;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

struct Figures {
    double rate = 0;
    std::vector<double> latencies;
};

// `threads` clients for `seconds`, each repeating: sign in, create a key, look it up, push it to the
// next client's device.
Figures mixedLoad(const std::string& base, int threads, double seconds)
{
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < threads; ++i)
        clients.push_back(std::make_unique<Client>(base));
    std::atomic<long> done{0}, failed{0};
    std::vector<std::vector<double>> times(static_cast<size_t>(threads));
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            Client& c = *clients[static_cast<size_t>(t)];
            const std::string target = clients[static_cast<size_t>((t + 1) % threads)]->id();
            std::string body, key;
            for (int step = 0; Clock::now() < end; ++step) {
                const auto t0 = Clock::now();
                long status = 0;
                switch (step % 4) {
                case 0: c.signIn(), status = 200; break;
                case 1:
                    status = c.post("/api/v1/key/create",
                                    "{\"mode\":\"direct\",\"file\":[{\"name\":\"f.bin\",\"size\":1024}]}", body);
                    key = member(body, "key");
                    break;
                case 2: status = c.post("/api/v1/key/search/" + key, "{}", body); break;
                case 3: status = c.post("/api/v1/key/push/" + key + "/" + target, "{}", body); break;
                }
                times[static_cast<size_t>(t)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                (status == 200 ? done : failed)++;
            }
        });
    for (auto& w : workers)
        w.join();
    if (failed > 0)
        std::fprintf(stderr, "  %ld requests failed at %s\n", failed.load(), base.c_str());
    Figures f;
    f.rate = static_cast<double>(done) / seconds;
    for (const auto& v : times)
        f.latencies.insert(f.latencies.end(), v.begin(), v.end());
    return f;
}

// A push stored through `through` until a "sub" long poll waiting at `waitingAt` answers, in ms.
std::vector<double> pushDelays(const std::string& through, const std::string& waitingAt, int count)
{
    Client sender(through), target(waitingAt);
    std::string body;
    sender.post("/api/v1/key/create", "{\"mode\":\"direct\",\"file\":[{\"name\":\"f.bin\",\"size\":1}]}", body);
    const std::string key = member(body, "key");
    std::vector<double> delays;
    for (int i = 0; i < count; ++i) {
        target.post("/push/v1/get", "", body);  // empties the queue, so the next poll waits
        std::atomic<bool> answered{false};
        Clock::time_point at;
        std::thread poll([&] {
            std::string out;
            target.post("/push/v1/sub", "", out, false, 60);
            at = Clock::now();
            answered = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the poll is parked by then
        const auto sent = Clock::now();
        sender.post("/api/v1/key/push/" + key + "/" + target.id(), "{}", body);
        poll.join();
        if (answered)
            delays.push_back(std::chrono::duration<double, std::milli>(at - sent).count());
    }
    return delays;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> setups;
    std::string pushFrom, pushTo;
    int rounds = 5, threads = 8;
    double seconds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (arg == "--threads" && i + 1 < argc)
            threads = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--push" && i + 2 < argc)
            pushFrom = argv[++i], pushTo = argv[++i];
        else if (arg.find('=') != std::string::npos)
            setups.emplace_back(arg.substr(0, arg.find('=')), arg.substr(arg.find('=') + 1));
    }
    if (setups.empty()) {
        std::fprintf(stderr,
                     "usage: bench_instances NAME=BASE-URL... [--push FROM-URL TO-URL] [--rounds N] "
                     "[--seconds S] [--threads N]\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_ALL);
    std::vector<std::vector<double>> rates(setups.size()), latencies(setups.size());
    for (int r = 0; r < rounds; ++r) {
        std::printf("round %d:", r + 1);
        for (size_t s = 0; s < setups.size(); ++s) {
            const Figures f = mixedLoad(setups[s].second, threads, seconds);
            rates[s].push_back(f.rate);
            latencies[s].insert(latencies[s].end(), f.latencies.begin(), f.latencies.end());
            std::printf("  %s %.0f req/s", setups[s].first.c_str(), f.rate);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    for (size_t s = 0; s < setups.size(); ++s)
        std::printf("%-16s median %.0f req/s, latency p50 %.2f ms, p99 %.2f ms\n", setups[s].first.c_str(),
                    percentile(rates[s], 0.5), percentile(latencies[s], 0.5), percentile(latencies[s], 0.99));
    if (!pushFrom.empty()) {
        const std::vector<double> delays = pushDelays(pushFrom, pushTo, 40);
        std::printf(
            "push stored through one instance to a poll on another: p50 %.1f ms, p99 %.1f ms (%zu pushes; "
            "target p99 <= 100 ms)\n",
            percentile(delays, 0.5), percentile(delays, 0.99), delays.size());
    }
    for (size_t s = 1; s < setups.size(); ++s) {
        std::vector<double> ratios;
        for (int r = 0; r < rounds; ++r)
            ratios.push_back(rates[s][static_cast<size_t>(r)] / rates[0][static_cast<size_t>(r)]);
        std::sort(ratios.begin(), ratios.end());
        std::printf("ratio %s / %s: median %.2f (spread %.2f-%.2f over %d rounds)\n", setups[s].first.c_str(),
                    setups[0].first.c_str(), percentile(ratios, 0.5), ratios.front(), ratios.back(), rounds);
    }
    curl_global_cleanup();
    return 0;
}
