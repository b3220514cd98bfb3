#include <gtest/gtest.h>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "RawSocket.h"
#include "RelayFixtures.h"
#include "RequestForms.h"
#include "SessionBodies.h"
#include "TestHttp.h"
#include "service/Credentials.h"
#include "support/ServiceProcess.h"
#include "support/TestFiles.h"

using namespace TestHttp;
using TestSupport::ServiceProcess;
using Clock = std::chrono::steady_clock;

namespace {

// A receiver's GET whose progress the test can wait on.
class Download {
public:
    Download(const std::string& url, const Headers& headers = {}, std::chrono::microseconds pause = {})
    {
        done_ = std::async(std::launch::async, [this, url, headers, pause] {
            return getStream(
                url,
                [this, pause](const char* data, size_t n) {
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        body_.append(data, n);
                        changed_.notify_all();
                    }
                    if (pause.count() > 0)
                        std::this_thread::sleep_for(pause);
                },
                headers);
        });
    }
    bool waitFor(size_t bytes, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return body_.size() >= bytes; });
    }
    size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return body_.size();
    }
    Result finish()
    {
        Result r = done_.get();
        r.body = body_;
        return r;
    }
    bool ended(std::chrono::seconds limit) { return done_.wait_for(limit) == std::future_status::ready; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string body_;
    std::future<Result> done_;
};

// An upload key of one file, the sender's URL and a receiver.
struct Upload {
    ServiceProcess& service;
    Client client;
    Device sender, receiver;
    std::string key, server, writeUrl;

    Upload(ServiceProcess& s, uint64_t size) : service(s), client(s)
    {
        sender = client.newDevice("sender");
        receiver = client.newDevice("receiver");
        Json::Value req = keyRequest("upload", {{"big.bin", size}});
        const Json::Value created = client.api("key/create", req, sender.token).json();
        key = created["key"].asString();
        server = created["server"].asString();
        const Json::Value reply = client.session(server, true, report(key, "transfer", size), sender).json();
        writeUrl = substitute(reply["file"][0]["url"].asString(), server);
    }
    Json::Value receiverReport(const std::string& state, uint64_t have) const
    {
        return client.session(server, false, report(key, state, have), receiver, 60).json();
    }
    std::string readUrl(const Json::Value& reply) const
    {
        return substitute(reply["file"][0]["url"].asString(), server);
    }
    // The receiver's URL once its session answers "transfer"; empty when it answers anything else.
    std::string joinAsReceiver() const
    {
        const Json::Value reply = receiverReport("transfer", 0);
        return reply["state"].asString() == "transfer" ? readUrl(reply) : std::string();
    }
    // The sender's PUT of `data`, under way at once, its bytes let through as far as `valve` is opened.
    std::future<Result> putThrough(Valve& valve, const std::string& data) const
    {
        return std::async(std::launch::async, [this, &valve, &data] {
            return putStream(writeUrl, data.size(), [&valve](char* b, size_t n) { return valve.produce(b, n); });
        });
    }
};

}  // namespace

TEST(ServiceStreaming, ReceiversJoiningAtTheStartMidwayAndAfterTheEndGetIdenticalBytes)
{
    ServiceProcess service;
    const std::string data = pattern(4 << 20, 2463534242u);
    Upload up(service, data.size());

    // The receiver asks before any byte has moved and is answered once the upload begins.
    auto asked = std::async(std::launch::async, [&] { return up.receiverReport("transfer", 0); });
    EXPECT_EQ(asked.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    Valve valve(data);
    auto put = up.putThrough(valve, data);
    ASSERT_EQ(asked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const Json::Value reply = asked.get();
    ASSERT_EQ(reply["state"].asString(), "transfer");
    const std::string url = up.readUrl(reply);

    Download atStart(url);
    valve.open(data.size() / 2);
    ASSERT_TRUE(atStart.waitFor(data.size() / 2));
    EXPECT_EQ(atStart.size(), data.size() / 2);  // nothing is served that the sender has not sent
    Download midway(url);
    Download midwayResuming(url, {"Range: bytes=1000-"});
    ASSERT_TRUE(midway.waitFor(data.size() / 2));
    valve.open(data.size());
    EXPECT_EQ(put.get().status, 200);

    for (Download* d : {&atStart, &midway}) {
        const Result r = d->finish();
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.body == data);
    }
    const Result resumed = midwayResuming.finish();
    EXPECT_EQ(resumed.status, 206);
    EXPECT_TRUE(resumed.body == data.substr(1000));
    EXPECT_EQ(up.client.session(up.server, true, report(up.key, "complete", data.size()), up.sender)
                  .json()["state"]
                  .asString(),
              "complete");
    const Result later = request("GET", url, "");
    EXPECT_EQ(later.status, 200);
    EXPECT_TRUE(later.body == data);
}

TEST(ServiceStreaming, ASlowReceiverNeverHoldsTheSenderBack)
{
    ServiceProcess service;
    const std::string data = pattern(8 << 20, 2463534242u);
    Upload up(service, data.size());
    Valve valve(data);
    auto put = up.putThrough(valve, data);
    const std::string url = up.joinAsReceiver();
    ASSERT_FALSE(url.empty()) << "the receiver's session did not answer \"transfer\"";
    Download fast(url);
    Download slow(url, {}, std::chrono::milliseconds(5));
    valve.open(data.size());
    EXPECT_EQ(put.get().status, 200);
    // The upload is whole while the slow receiver is far from done.
    EXPECT_LT(slow.size(), data.size());
    const Result f = fast.finish(), s = slow.finish();
    EXPECT_EQ(f.status, 200);
    EXPECT_EQ(s.status, 200);
    EXPECT_TRUE(f.body == data);
    EXPECT_TRUE(s.body == data);
}

TEST(ServiceStreaming, AGoneSenderBreaksTheStreamAndTheReceiverResumesFromTheNewUpload)
{
    ServiceProcess service({{"--abandon-timeout", "2"}, "", ""});
    const std::string data = pattern(2 << 20, 2463534242u);
    Upload up(service, data.size());
    Valve valve(data);
    auto put = up.putThrough(valve, data);
    const std::string url = up.joinAsReceiver();
    ASSERT_FALSE(url.empty()) << "the receiver's session did not answer \"transfer\"";
    Download streaming(url);
    valve.open(data.size() / 2);
    ASSERT_TRUE(streaming.waitFor(data.size() / 2));

    // The sender is killed: the stream breaks off within the abandon time, never claiming the end.
    const auto cut = Clock::now();
    valve.cut();
    put.get();
    ASSERT_TRUE(streaming.ended(std::chrono::seconds(15)));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - cut).count(), 10.0);
    const Result broken = streaming.finish();
    EXPECT_EQ(broken.status, 0);  // cut short, not a complete answer
    const std::string have = broken.body;
    ASSERT_GE(have.size(), data.size() / 2);
    EXPECT_TRUE(have == data.substr(0, have.size()));
    // The receiver's next report says why.
    const Json::Value gone = up.receiverReport("transfer", have.size());
    EXPECT_EQ(gone["state"].asString(), "fail");
    EXPECT_TRUE(gone["no_retry"].asBool());

    // A new upload of the same key resumes at what the relay holds; the receiver at what it has.
    const Json::Value again =
        up.client.session(up.server, true, report(up.key, "transfer", data.size()), up.sender).json();
    const uint64_t stored = again["file"][0]["sent"].asUInt64();
    ASSERT_GE(stored, have.size());
    const std::string rest = data.substr(stored);
    auto resume = std::async(std::launch::async, [&] {
        return request("PUT", up.writeUrl, rest,
                       {"Content-Range: bytes " + std::to_string(stored) + "-" + std::to_string(data.size()) + "/" +
                        std::to_string(data.size())});
    });
    const Json::Value back = up.receiverReport("transfer", have.size());
    ASSERT_EQ(back["state"].asString(), "transfer");
    EXPECT_EQ(back["file"][0]["sent"].asUInt64(), have.size());
    const Result tail = request("GET", url, "", {"Range: bytes=" + std::to_string(have.size()) + "-"});
    EXPECT_EQ(resume.get().status, 200);
    EXPECT_EQ(tail.status, 206);
    EXPECT_TRUE(have + tail.body == data);
}

// The relay takes its uploads on connections of its own; whatever form the request comes in, the
// stored bytes are the sent ones, and what it cannot take is refused with a reason.
TEST(ServiceStreaming, RelayUploadsInEveryFormAClientMaySendThem)
{
    ServiceProcess service;
    const std::string data = pattern(300 * 1024, 2463534242u);
    struct Case {
        RequestForm form;
        const char* server;  // which server's log names the request, when that is certain
    };
    const std::string length = "Content-Length: " + std::to_string(data.size()) + "\r\n";
    const std::vector<Case> cases = {
        {{"body right behind the headers", "", false, length, false, 200}, "relay"},
        {{"waiting for 100 Continue", "", false, length + "Expect: 100-continue\r\n", true, 200}, "relay"},
        {{"request line in two pieces", "", true, length, false, 200}, nullptr},
        {{"after another request on the connection", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", false, length, false, 200},
         "api"},
        {{"chunked body", "", false, "Transfer-Encoding: chunked\r\n", false, 501}, "relay"},
        {{"no length", "", false, "", false, 411}, "relay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.what);
        Upload u(service, data.size());
        const std::string base = service.baseUrl();
        ASSERT_EQ(u.writeUrl.compare(0, base.size(), base), 0);
        const std::string target = u.writeUrl.substr(base.size());
        const std::string path = target.substr(0, target.find('?'));
        const std::string head = "PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + c.form.headers + "\r\n";

        RawSocket socket(service.port());
        ASSERT_TRUE(socket.connected());
        std::string answer;
        ASSERT_NO_FATAL_FAILURE(sendInForm(socket, c.form, head, data, answer));

        if (c.form.status == 200) {
            // Downloads need a receiver's or the sender's secret; the sender's will do here.
            const Result whole = request("GET", u.writeUrl, "");
            EXPECT_EQ(whole.status, 200);
            EXPECT_TRUE(whole.body == data);
            const Result tail = request("GET", u.writeUrl, "", {"Range: bytes=1000-"});
            EXPECT_EQ(tail.status, 206);
            EXPECT_TRUE(tail.body == data.substr(1000));
        }
        if (c.server) {
            // The request is logged once it has been answered.
            // The log cuts the relay token, the read secret, to its first four characters.
            const std::string token = path.substr(10, path.find('/', 10) - 10);
            const std::string logged = "/relay/v1/" + token.substr(0, 4) + "*" + path.substr(10 + token.size());
            const std::string line =
                std::string(c.server) + " 127.0.0.1 PUT " + logged + " " + std::to_string(c.form.status);
            const auto start = Clock::now();
            while (service.log().find(line) == std::string::npos && Clock::now() - start < std::chrono::seconds(5))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_NE(service.log().find(line), std::string::npos) << service.log();
        }
    }
}

// A body longer than its Content-Length: only the announced bytes are stored; the rest is no part
// of the file, whatever follows on the connection.
TEST(ServiceStreaming, RelayStoresNoByteBeyondTheContentLength)
{
    ServiceProcess service;
    const std::string data = pattern(1000, 2463534242u);
    Upload u(service, data.size());
    const std::string target = u.writeUrl.substr(service.baseUrl().size());
    const std::string path = target.substr(0, target.find('?'));
    const std::string token = path.substr(std::string("/relay/v1/").size(), path.rfind('/') - 10);
    RawSocket socket(service.port());
    ASSERT_TRUE(socket.connected());
    ASSERT_TRUE(socket.send("PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 600\r\n\r\n" + data));
    const std::string answer = socket.read(std::chrono::seconds(10), "\r\n\r\n");
    EXPECT_EQ(answer.substr(0, 13), "HTTP/1.1 200 ") << answer;
    socket.waitClosed(std::chrono::seconds(5));
    // The relay's folder is named by a digest of the token, not by the token itself.
    const std::string stored =
        TestSupport::readFile(service.dataDir() + "/relay/" + Service::Credentials::digest(token) + "/0");
    EXPECT_EQ(stored.size(), 600u);
    EXPECT_TRUE(stored == data.substr(0, 600));
}

// Stopping the service ends relay transfers at once, a download waiting for bytes among them.
TEST(ServiceStreaming, StoppingEndsRelayTransfersAtOnce)
{
    ServiceProcess service;
    const std::string data = pattern(4 << 20, 2463534242u);
    Upload up(service, data.size());
    Valve valve(data);
    auto put = up.putThrough(valve, data);
    valve.open(data.size() / 4);
    const std::string url = up.joinAsReceiver();
    ASSERT_FALSE(url.empty()) << "the receiver's session did not answer \"transfer\"";
    Download waiting(url);
    ASSERT_TRUE(waiting.waitFor(data.size() / 4));

    const auto start = Clock::now();
    EXPECT_EQ(service.stop(), 0);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.0);
    EXPECT_TRUE(waiting.ended(std::chrono::seconds(5)));
    EXPECT_LT(waiting.finish().body.size(), data.size());
    valve.cut();
    EXPECT_NE(put.get().status, 200);
}
