/*
 * Checks GetLocalIp and GetBSSID against the host. One test compares the address with the list
 * that iproute2 prints and checks that the BSSID has the shape of six colon-separated lowercase
 * hex pairs. Another reruns this same test binary inside a fresh network namespace, filtered to
 * NamespaceProbe, which prints what the lookups see there; parseProbe reads that line back. The
 * namespace test needs root and a working unshare, and skips otherwise.
 */
#include "ostrel/NetworkUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/Command.h"

using namespace Ostrel;

namespace {

bool looksLikeIpv4(const std::string& text)
{
    unsigned a, b, c, d;
    char tail;
    return std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 && a < 256 && b < 256 && c < 256 &&
           d < 256;
}

std::string runCommand(const std::string& command, int& status)
{
    const TestSupport::CommandResult result = TestSupport::runCommand(command);
    status = result.status;
    return result.output;
}

std::string selfPath()
{
    char path[4096];
    // readlink does not add a terminator, so the string is built from the returned length; a
    // failure gives an empty string.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// Extracts "NETPROBE ip=[...] bssid=[...]" printed by the probe run inside the namespace.
bool parseProbe(const std::string& output, std::string& ip, std::string& bssid)
{
    const auto at = output.find("NETPROBE ip=[");
    if (at == std::string::npos)
        return false;
    const auto ipEnd = output.find("] bssid=[", at);
    // Searches after the 9 characters of "] bssid=[". When ipEnd is npos the sum wraps, but the
    // check below rejects that case.
    const auto bssidEnd = output.find("]", ipEnd + 9);
    if (ipEnd == std::string::npos || bssidEnd == std::string::npos)
        return false;
    // 13 is the length of "NETPROBE ip=[".
    ip = output.substr(at + 13, ipEnd - at - 13);
    bssid = output.substr(ipEnd + 9, bssidEnd - ipEnd - 9);
    return true;
}

}  // namespace

TEST(NetworkUtil, LocalIpAndBssidHaveTheirShapes)
{
    // The machine's own list, as iproute2 prints it: the first IPv4 address that is not 127.0.0.1,
    // else 127.0.0.1 when only loopback has one.
    int status = 0;
    const std::string listed =
        runCommand("ip -o -4 addr show 2>/dev/null | awk '{sub(\"/.*\", \"\", $4); print $4}'", status);
    ASSERT_EQ(status, 0);
    std::string expected;
    std::size_t from = 0;
    for (std::size_t end; (end = listed.find('\n', from)) != std::string::npos; from = end + 1) {
        const std::string address = listed.substr(from, end - from);
        expected = address;
        if (address != "127.0.0.1")
            break;
    }
    const std::string ip = GetLocalIp();
    EXPECT_TRUE(looksLikeIpv4(ip)) << ip;
    EXPECT_EQ(ip, expected) << listed;
    const std::string bssid = GetBSSID();
    if (!bssid.empty()) {
        // A present BSSID is 17 characters, with ':' at positions 2, 5, 8, 11 and 14 and lowercase
        // hex digits elsewhere.
        ASSERT_EQ(bssid.size(), 17u);
        for (std::size_t i = 0; i < bssid.size(); ++i) {
            if (i % 3 == 2)
                EXPECT_EQ(bssid[i], ':');
            else
                EXPECT_NE(std::string("0123456789abcdef").find(bssid[i]), std::string::npos) << bssid;
        }
    }
}

// Helper run inside a fresh network namespace by the test below; prints what the lookups see there.
TEST(NetworkUtil, NamespaceProbe)
{
    if (!std::getenv("TROVANTI_NETNS_PROBE"))
        GTEST_SKIP() << "only runs inside the network namespace set up by LoopbackOnlyNamespace";
    std::printf("NETPROBE ip=[%s] bssid=[%s]\n", GetLocalIp().c_str(), GetBSSID().c_str());
}

TEST(NetworkUtil, LoopbackOnlyNamespace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "unshare --net needs root";
    int status = 0;
    // A trial unshare confirms that new network namespaces are allowed here before any case relies
    // on one.
    runCommand("unshare --net true 2>/dev/null", status);
    if (status != 0)
        GTEST_SKIP() << "unshare --net is not permitted here";
    const std::string self = selfPath();
    ASSERT_FALSE(self.empty());
    struct Case {
        std::string setup;
        std::string ip;
    };
    // With lo up the only IPv4 address is 127.0.0.1; with lo down there is no IPv4 address at all.
    const std::vector<Case> cases = {{"ip link set lo up; ", "127.0.0.1"}, {"", ""}};
    for (const Case& c : cases) {
        // The probe variable is set only for the child run inside sh -c, so NamespaceProbe runs
        // there while the outer run skips it. 2>&1 puts errors into the output that the assertion
        // prints.
        const std::string command = "unshare --net sh -c '" + c.setup + "TROVANTI_NETNS_PROBE=1 \"" + self +
                                    "\" --gtest_filter=NetworkUtil.NamespaceProbe' 2>&1";
        const std::string output = runCommand(command, status);
        std::string ip, bssid;
        ASSERT_TRUE(parseProbe(output, ip, bssid)) << output;
        EXPECT_EQ(ip, c.ip) << c.setup;
        EXPECT_EQ(bssid, "") << "no wlan0 in a fresh namespace";
    }
}
