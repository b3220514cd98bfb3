// Upload key/create latency of trovanti-service with no live upload keys and with 10,000 of them.
// Two services run side by side on loopback (one empty, one filled with keys that announce bytes and
// never send any); batches of key/create alternate between them so both see the same machine.
#include <curl/curl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchHttp.h"
#include "common/Defaults.h"

namespace {

using BenchHttp::collect;
using BenchHttp::member;

// Binds port 0 on loopback so the kernel picks a free port, reads the number back with getsockname
// and closes the socket. The port is only known to be free at that moment, and the service binds
// it later.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// Each instance owns one forked service process, one curl handle reused for every request, and the
// bearer token of a device registered at start. The destructor sends SIGTERM and reaps the child.
class Service {
public:
    Service(const std::string& binary, const std::string& dir)
    {
        port_ = freePort();
        pid_ = ::fork();
        // Child side: it must exec the service or exit. It must never return into the bench's own
        // code.
        if (pid_ == 0) {
            const std::string port = std::to_string(port_);
            // Silences the service so its logs do not mix into the bench's printed figures.
            std::freopen("/dev/null", "w", stderr);
            std::freopen("/dev/null", "w", stdout);
            // Bounds off: the bench itself makes thousands of keys from one address.
            ::execl(binary.c_str(), binary.c_str(), "--port", port.c_str(), "--partner-port", "0", "--data-dir",
                    dir.c_str(), "--live-keys-per-device", "0", "--live-keys-per-address", "0",
                    "--key-creates-per-minute", "0", "--key-creates-per-hour", "0", "--storage-reserve", "0",
                    "--upload-key-ttl", "86400", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        curl_ = curl_easy_init();
        // Up to 100 tries 100 ms apart, about 10 s, for the service to start listening. Any answer
        // but 200 counts as not ready, including status 0 when the connection is refused.
        for (int i = 0; i < 100; ++i) {
            std::string body;
            if (post("device/create", "{}", "", body) == 200) {
                const std::string id = member(body, "device_id"), password = member(body, "password");
                // The device credentials go as basic auth only for auth/device. The credentials
                // are cleared again so later requests carry only the bearer token.
                curl_easy_setopt(curl_, CURLOPT_USERPWD, (id + ":" + password).c_str());
                post("auth/device", "{}", "", body);
                curl_easy_setopt(curl_, CURLOPT_USERPWD, nullptr);
                token_ = member(body, "access_token");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        throw std::runtime_error("the service did not start");
    }
    ~Service()
    {
        curl_easy_cleanup(curl_);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

    // Returns the HTTP status, or 0 when curl itself fails; out receives the body through collect.
    // The header list is rebuilt each call and freed only after curl_easy_perform, because curl
    // reads it during the transfer.
    long post(const std::string& path, const std::string& json, const std::string& token, std::string& out)
    {
        out.clear();
        curl_slist* h = nullptr;
        h = curl_slist_append(h, "Content-Type: application/json");
        h = curl_slist_append(h, (std::string("Ostrel-Key: ") + Defaults::kApiKey).c_str());
        if (!token.empty())
            h = curl_slist_append(h, ("Authorization: Bearer " + token).c_str());
        const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/api/v1/" + path;
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, h);
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, json.c_str());
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &out);
        long status = 0;
        if (curl_easy_perform(curl_) == CURLE_OK)
            curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(h);
        return status;
    }

    // One upload key/create; returns its time in milliseconds and the key.
    double create(std::string& key)
    {
        std::string body;
        // The timing covers the whole client-side round trip, including building headers and the
        // URL.
        const auto t0 = std::chrono::steady_clock::now();
        const long status =
            post("key/create", "{\"mode\":\"upload\",\"file\":[{\"name\":\"f.bin\",\"size\":1024}]}", token_, body);
        const auto t1 = std::chrono::steady_clock::now();
        if (status != 200)
            throw std::runtime_error("key/create answered " + std::to_string(status));
        key = member(body, "key");
        return std::chrono::duration<double, std::milli>(t1 - t0).count();
    }
    void remove(const std::string& key)
    {
        std::string body;
        // The delete's status is ignored, so a failed delete would leave the live count higher
        // than intended.
        post("key/delete/" + key, "{}", token_, body);
    }

private:
    int port_ = 0;
    pid_t pid_ = -1;
    CURL* curl_ = nullptr;
    std::string token_;
};

// Takes a copy so the caller's vector keeps its order. For an even count it returns the upper
// middle value: {1,2,3,4} gives v[2] = 3. An empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_service SERVICE-BINARY WORK-DIR [ROUNDS]\n");
        return 2;
    }
    // Defaults to 7 rounds. A non-numeric argument parses as 0 and is raised to 1.
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    const int live = 10000, batch = 100;
    curl_global_init(CURL_GLOBAL_ALL);
    // Separate data directories keep the two services' stored keys apart.
    Service empty(argv[1], std::string(argv[2]) + "/empty");
    Service full(argv[1], std::string(argv[2]) + "/full");
    std::printf("filling one service with %d live upload keys (1 KiB announced each, none sent)...\n", live);
    std::string key;
    // These keys are never deleted, and the 86400 s TTL keeps them live through the run.
    for (int i = 0; i < live; ++i)
        full.create(key);

    // Each measured key is deleted again, so the live counts stay at 0 and 10,000.
    std::vector<double> all0, all1, ratios;
    for (int r = 0; r < rounds; ++r) {
        std::vector<double> t0, t1;
        // Alternating one create on each service per step means load or frequency drift on the
        // machine hits both series alike.
        for (int i = 0; i < batch; ++i) {
            t0.push_back(empty.create(key));
            empty.remove(key);
            t1.push_back(full.create(key));
            full.remove(key);
        }
        const double m0 = median(t0), m1 = median(t1);
        // The ratio is taken per round so that a slow round affects both medians together.
        ratios.push_back(m1 / m0);
        all0.insert(all0.end(), t0.begin(), t0.end());
        all1.insert(all1.end(), t1.begin(), t1.end());
        std::printf("round %d: median %.3f ms with 0 keys, %.3f ms with %d keys, ratio %.2f\n", r + 1, m0, m1, live,
                    m1 / m0);
    }
    // Sorted so front and back give the smallest and largest round ratio.
    std::sort(ratios.begin(), ratios.end());
    std::printf("upload key/create, %d rounds of %d: median %.3f ms (0 live keys) vs %.3f ms (%d live keys)\n", rounds,
                batch, median(all0), median(all1), live);
    std::printf("ratio 10,000/0 live keys: median %.2f (spread %.2f-%.2f over rounds; target <= 1.5)\n", median(ratios),
                ratios.front(), ratios.back());
    curl_global_cleanup();
    return 0;
}
