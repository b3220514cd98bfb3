// Hostile load on a running trovanti-service (bench/soak/run.sh drives it next to real transfers):
//   bench_soak PORT SERVICE_PID SECONDS IDLE SLOW BAD
// keeps IDLE silent connections open (reopening what the service closes), SLOW connections that
// send one header line a second, BAD senders posting 2 MiB bodies of broken JSON, and probes the
// service with normal requests every 100 ms. Prints "name value" lines.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ostrel/Defaults.h"

namespace {

using Clock = std::chrono::steady_clock;
// Set once in main before any thread starts, then only read by connectFrom.
int port = 0;
// Cleared by main after SECONDS. Loops check it only between iterations, so a probe blocked in
// readStatus can delay join by up to 30 s.
std::atomic<bool> running{true};

// Loopback sources 127.0.0.(10 + n): the load comes from many addresses, the probes from 127.0.0.1.
int connectFrom(int n)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    // 0x7f000000 + n is 127.0.0.n, so a source of 15 connects from 127.0.0.15. For n == 1 the bind
    // is skipped and the kernel's default loopback source is used.
    source.sin_addr.s_addr = htonl(0x7f000000u + static_cast<uint32_t>(n));
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr.s_addr = htonl(0x7f000001u);
    if ((n != 1 && ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Loops over partial sends. MSG_NOSIGNAL turns a peer's close into an error return instead of a
// SIGPIPE that would end the process.
bool sendAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The status of the answer, 0 when none came within the limit.
int readStatus(int fd, int limitMs)
{
    std::string head;
    char buffer[4096];
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    // Waits only for the status line. Polling in 100 ms slices lets the deadline be checked, and a
    // recv of 0 or less (closed or error) stops early.
    while (head.find("\r\n") == std::string::npos && Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        head.append(buffer, static_cast<size_t>(n));
    }
    // In "HTTP/1.1 413 Payload Too Large" the code starts at offset 9, so atoi yields 413. Shorter
    // or non-HTTP replies give 0.
    return head.size() > 12 && head.compare(0, 5, "HTTP/") == 0 ? std::atoi(head.c_str() + 9) : 0;
}

// A zero-timeout poll checks readability. A readable socket whose recv returns 0 or less is
// closed; if data was waiting, one byte is consumed and false is returned.
bool closedByPeer(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// Shared by every load thread and the probe, always under mutex; main prints it after joining
// them.
struct Figures {
    std::mutex mutex;
    double worstProbeMs = 0;
    long probes = 0, probeFailures = 0;
    long idleReopened = 0, slowClosed = 0;
    size_t idlePeak = 0;
    // Keyed by status: -1 when the request could not be sent in full, 0 when no status line came
    // within 10 s.
    std::map<int, long> badStatuses;
};
Figures figures;

void idleLoad(int count, int firstSource)
{
    std::vector<int> fds(static_cast<size_t>(count), -1);
    while (running) {
        size_t open = 0;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i] >= 0 && closedByPeer(fds[i])) {
                ::close(fds[i]);
                fds[i] = -1;
                std::lock_guard<std::mutex> lock(figures.mutex);
                ++figures.idleReopened;
            }
            if (fds[i] < 0)
                fds[i] = connectFrom(firstSource + static_cast<int>(i % 200));
            open += fds[i] >= 0;
        }
        {
            std::lock_guard<std::mutex> lock(figures.mutex);
            // open counts the slots connected after this pass, including ones just reopened.
            figures.idlePeak = std::max(figures.idlePeak, open);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
}

void slowLoad(int count, int firstSource)
{
    std::vector<int> fds(static_cast<size_t>(count), -1);
    while (running) {
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i] < 0) {
                fds[i] = connectFrom(firstSource + static_cast<int>(i % 100));
                // Sends the request line and one header without the blank line that ends the head.
                // The request therefore never completes, and a slot that fails to connect retries
                // a second later.
                if (fds[i] >= 0 && !sendAll(fds[i], "GET / HTTP/1.1\r\nHost: soak\r\n")) {
                    ::close(fds[i]);
                    fds[i] = -1;
                }
                // A new connection gets its first drip line on the next pass, one second later.
                continue;
            }
            // Only established connections count toward slowClosed; failed first sends are not
            // counted.
            if (!sendAll(fds[i], "X-Drip: 1\r\n") || closedByPeer(fds[i])) {
                ::close(fds[i]);
                fds[i] = -1;
                std::lock_guard<std::mutex> lock(figures.mutex);
                ++figures.slowClosed;
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
}

void badJson(int source)
{
    // An unterminated run of '[' after a "file" array: 9 + 2,097,132 = 2,097,141 bytes, with
    // Content-Length taken from body.size().
    const std::string body = "{\"file\":[" + std::string(2 * 1024 * 1024 - 20, '[');
    const std::string head =
        "POST /api/v1/device/create HTTP/1.1\r\nHost: soak\r\nContent-Type: application/json\r\n"
        "Ostrel-Key: " +
        std::string(Ostrel::Defaults::kApiKey) +
        "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    while (running) {
        const int fd = connectFrom(source);
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // sent is false when the service closes before the body is through. The status is still
        // read, but the status is filed under -1.
        const bool sent = sendAll(fd, head) && sendAll(fd, body);
        const int status = readStatus(fd, 10000);
        ::close(fd);
        std::lock_guard<std::mutex> lock(figures.mutex);
        ++figures.badStatuses[sent ? status : -1];
    }
}

void probe()
{
    // Alternates a static GET and a device/create with an empty object. Anything but 200,
    // including 0 from a connect failure or timeout, counts as a probe failure.
    const std::string requests[] = {
        "GET / HTTP/1.1\r\nHost: soak\r\nConnection: close\r\n\r\n",
        "POST /api/v1/device/create HTTP/1.1\r\nHost: soak\r\nConnection: close\r\nOstrel-Key: " +
            std::string(Ostrel::Defaults::kApiKey) +
            "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
    };
    for (long i = 0; running; ++i) {
        // The latency includes connect time, so a full accept queue shows up in worstProbeMs.
        const auto start = Clock::now();
        const int fd = connectFrom(1);
        const int status = fd >= 0 && sendAll(fd, requests[i % 2]) ? readStatus(fd, 30000) : 0;
        if (fd >= 0)
            ::close(fd);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        {
            std::lock_guard<std::mutex> lock(figures.mutex);
            ++figures.probes;
            figures.probeFailures += status != 200;
            figures.worstProbeMs = std::max(figures.worstProbeMs, ms);
        }
        // The pause comes after each probe, so the period is 100 ms plus the probe's own latency.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

long peakRssKiB(int pid)
{
    // VmHWM is the process's peak resident set in kB. atol skips the spaces after the label, and
    // -1 means the file or line was not found, for example when the service has already exited.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: bench_soak PORT SERVICE_PID SECONDS IDLE SLOW BAD\n");
        return 2;
    }
    port = std::atoi(argv[1]);
    const int pid = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);
    const int idle = std::atoi(argv[4]), slow = std::atoi(argv[5]), bad = std::atoi(argv[6]);
    // Idle, slow and bad sockets all live in this one process, so the soft descriptor limit is
    // raised to the hard one; a failure is ignored.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    std::vector<std::thread> threads;
    threads.emplace_back(idleLoad, idle, 10);
    threads.emplace_back(slowLoad, slow, 210);
    for (int i = 0; i < bad; ++i)
        threads.emplace_back(badJson, 310 + i);
    threads.emplace_back(probe);
    // The main thread only times the run; every figure comes from the worker threads.
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    running = false;
    for (auto& t : threads)
        t.join();
    std::lock_guard<std::mutex> lock(figures.mutex);
    std::printf(
        "probes %ld\nprobe_failures %ld\nworst_probe_ms %.0f\nidle_peak_open %zu\nidle_reopened %ld\n"
        "slow_closed %ld\n",
        figures.probes, figures.probeFailures, figures.worstProbeMs, figures.idlePeak, figures.idleReopened,
        figures.slowClosed);
    // std::map iterates in key order, so bad_json lines print by ascending status.
    for (const auto& s : figures.badStatuses)
        std::printf("bad_json_status_%d %ld\n", s.first, s.second);
    // Read after the load stops, so the service must still be running to report its peak.
    std::printf("service_peak_rss_kib %ld\n", peakRssKiB(pid));
    return 0;
}
