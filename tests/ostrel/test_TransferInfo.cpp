/*
 * Exercises TransferInfo, the per-key session that reports a state to the file service and reads
 * back its reply, against an HTTP double. Each update posts a JSON body with the key, state, local
 * files and black list. The reply then sets the remote file list, the relay, parallel and
 * peer-failure flags, and the Transfer channel for the round. The tests check what goes on the
 * wire, how placeholders and sent offsets are resolved, which channel class each flag pair
 * selects, how server errors and cancel become "fail", and when a refused route joins the black
 * list.
 */
#include "ostrel/ActiveHttp.h"
#include "ostrel/ActiveMultiHttp.h"
#include "ostrel/PassiveHttp.h"
#include "ostrel/PassiveMultiHttp.h"
#include "ostrel/TransferInfo.h"
#include "ostrel/TransferTask.h"

#include <gtest/gtest.h>

#include "TaskTestUtil.h"
#include "support/HttpDouble.h"

using namespace Ostrel;
using TestSupport::HttpDouble;

namespace {

// The token holds both device credentials and a bearer token, so a test can tell which of them a
// report sends; path is the double's receive endpoint.
struct SessionFixture : ::testing::Test {
    HttpDouble server;
    AuthTokenValue token;
    std::string path;

    void SetUp() override
    {
        token.deviceId = "dev-9";
        token.devicePassword = "pw-9";
        token.userId = "alice";
        token.authToken = "bearer-token";
        path = server.url("/file/v1/recv");
    }

    // Queues one 200 answer carrying reply, authorizes the session, then runs one update with key
    // "123456" and returns the state that update yields.
    std::string report(TransferInfo& session, const char* state, const std::string& reply,
                       const std::vector<TransferInfo::LocalFile>& files = {})
    {
        server.answer("/file/v1/recv", {200, reply});
        session.setAuthorization(token);
        return session.update(path, L"123456", state, files);
    }
};

TEST_F(SessionFixture, ReportCarriesStateFilesBlackListAndDeviceCredentialsOnly)
{
    // Built with true, unlike the session in MainSessionLeavesOutModeAndEmptyLists, so the body
    // carries "mode" and the parallel flag is sent as true.
    TransferInfo session(true);
    session.addBlackList("http://10.9.9.9:8080/ostrel/a/0");
    TransferInfo::LocalFile file;
    // A wide name with non-ASCII letters, to show the body carries it re-encoded as UTF-8.
    file.name = L"dir/\u00e9t\u00e9.txt";
    file.size = 42;
    file.time = 1600000000;
    EXPECT_EQ(report(session, "query", R"({"state":"query"})", {file}), "query");

    const auto requests = server.requests("/file/v1/recv");
    ASSERT_EQ(requests.size(), 1u);
    const Json::Value body = TaskTest::parse(requests[0].body);
    EXPECT_EQ(body["key"].asString(), "123456");
    EXPECT_EQ(body["state"].asString(), "query");
    EXPECT_EQ(body["mode"].asString(), "direct");
    EXPECT_TRUE(body["parallel_transfer"].asBool());
    ASSERT_EQ(body["file"].size(), 1u);
    EXPECT_EQ(body["file"][0]["name"].asString(), "dir/\xc3\xa9t\xc3\xa9.txt");
    EXPECT_EQ(body["file"][0]["size"].asUInt64(), 42u);
    EXPECT_EQ(body["file"][0]["time"].asInt(), 1600000000);
    ASSERT_EQ(body["black_list"].size(), 1u);
    EXPECT_EQ(body["black_list"][0].asString(), "10.9.9.9:8080");
    // The field is present even though the test never sets a port.
    EXPECT_TRUE(body.isMember("listen_port"));
    // Basic device credentials even though the record holds a bearer token.
    EXPECT_EQ(requests[0].header("Authorization").compare(0, 6, "Basic "), 0);
}

TEST_F(SessionFixture, ParallelWishSurvivesRepliesWithoutIt)
{
    // The wish given to setParallel goes out in every report. isParallel follows only the latest
    // reply: false when the reply omits the flag, true when the reply sends it.
    for (const bool wish : {true, false}) {
        server.clearRequests();
        TransferInfo session(true);
        session.setParallel(wish);
        report(session, "query", R"({"state":"query","file":[{"name":"a","size":1}]})");
        EXPECT_FALSE(session.isParallel());
        report(session, "transfer", R"({"state":"transfer","parallel_transfer":true,"file":[{"name":"a","url":"u"}]})");
        EXPECT_TRUE(session.isParallel());
        const auto requests = server.requests("/file/v1/recv");
        ASSERT_EQ(requests.size(), 2u);
        for (const auto& r : requests)
            EXPECT_EQ(TaskTest::parse(r.body)["parallel_transfer"].asBool(), wish) << wish;
    }
}

TEST_F(SessionFixture, MainSessionLeavesOutModeAndEmptyLists)
{
    TransferInfo session(false);
    report(session, "transfer", R"({"state":"query"})");
    // Only the request body matters here; the reply's state is not checked.
    const Json::Value body = TaskTest::parse(server.requests("/file/v1/recv")[0].body);
    EXPECT_FALSE(body.isMember("mode"));
    EXPECT_FALSE(body.isMember("file"));
    EXPECT_FALSE(body.isMember("black_list"));
}

TEST_F(SessionFixture, ReplyFilesSentValuesAndPlaceholders)
{
    TransferInfo session(false);
    // Three files: two URLs with the {SERVER_IP} placeholder (one with it twice) and one without;
    // "sent" is negative, missing, and 7.
    const std::string reply = R"({"state":"transfer","parallel_transfer":false,"parallel_number":3,
        "peer_device_id":"peer-1","file":[
        {"name":"a.txt","size":10,"time":5,"url":"http://{SERVER_IP}/relay/v1/T/0","sent":-1},
        {"name":"b.txt","size":20,"url":"http://{SERVER_IP}/x/{SERVER_IP}"},
        {"name":"c.txt","size":30,"url":"http://other:81/c","sent":7}]})";
    EXPECT_EQ(report(session, "transfer", reply), "transfer");
    const auto& files = session.remoteFiles();
    ASSERT_EQ(files.size(), 3u);
    // The placeholder becomes the host:port of the report path, at every place it occurs in the
    // URL.
    const std::string authority = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(files[0].url, "http://" + authority + "/relay/v1/T/0");
    EXPECT_EQ(files[1].url, "http://" + authority + "/x/" + authority);
    EXPECT_EQ(files[2].url, "http://other:81/c");
    // A negative "sent" and a missing one both come out as 0; a positive one is kept.
    EXPECT_EQ(files[0].sent, 0u);
    EXPECT_EQ(files[1].sent, 0u);
    EXPECT_EQ(files[2].sent, 7u);
    EXPECT_EQ(files[0].time, 5);
    EXPECT_EQ(files[1].name, L"b.txt");
    // Relay is set because at least one URL held the placeholder.
    EXPECT_TRUE(session.isRelay());
    EXPECT_EQ(session.parallelNumber(), 3);
    EXPECT_EQ(session.peerDeviceId(), "peer-1");
    // With "passive" absent and parallel_transfer false, the reply selects the single active
    // channel.
    EXPECT_NE(dynamic_cast<ActiveHttp*>(session.channel()), nullptr);

    // A shorter list keeps the marks of the positions that stay.
    session.completedFile(L"a.txt");
    // Marks are set by name; the next reply lists the same names at the same positions.
    session.completedFile(L"b.txt");
    EXPECT_EQ(report(session, "transfer", R"({"state":"transfer","file":[
        {"name":"a.txt","size":10,"url":"http://h/a"},{"name":"b.txt","size":20,"url":"http://h/b"}]})"),
              "transfer");
    ASSERT_EQ(session.remoteFiles().size(), 2u);
    EXPECT_TRUE(session.remoteFiles()[0].completed);
    EXPECT_TRUE(session.remoteFiles()[1].completed);
    // The relay flag is never cleared again.
    EXPECT_TRUE(session.isRelay());
}

TEST_F(SessionFixture, UrlWithoutPlaceholderDoesNotMarkRelay)
{
    TransferInfo session(false);
    // A URL with an explicit host and port and no placeholder is stored unchanged.
    report(session, "transfer", R"({"state":"transfer","file":[{"name":"a","size":1,"url":"http://h:1/a"}]})");
    EXPECT_FALSE(session.isRelay());
    EXPECT_EQ(session.remoteFiles()[0].url, "http://h:1/a");
}

TEST_F(SessionFixture, ChannelFollowsPassiveAndParallelFlags)
{
    struct Case {
        const char* reply;
        int kind;  // 0 active, 1 active multi, 2 passive, 3 passive multi
    };
    // The four combinations of "passive" and "parallel_transfer", each mapped to one channel class
    // by the kind code.
    const Case cases[] = {
        {R"({"state":"transfer","passive":false,"parallel_transfer":false,"file":[{"name":"a","url":"u"}]})", 0},
        {R"({"state":"transfer","passive":false,"parallel_transfer":true,"file":[{"name":"a","url":"u"}]})", 1},
        {R"({"state":"transfer","passive":true,"parallel_transfer":false,"file":[{"name":"a","url":"u"}]})", 2},
        {R"({"state":"transfer","passive":true,"parallel_transfer":true,"file":[{"name":"a","url":"u"}]})", 3},
    };
    for (const auto& c : cases) {
        TransferInfo session(false);
        // Set before the report, so the limit has to be carried onto whichever channel the reply
        // creates.
        session.setTransferSpeedLimit(777);
        report(session, "transfer", c.reply);
        Transfer* channel = session.channel();
        ASSERT_NE(channel, nullptr) << c.reply;
        EXPECT_EQ(channel->speedLimit(), 777u);
        switch (c.kind) {
        case 0: EXPECT_NE(dynamic_cast<ActiveHttp*>(channel), nullptr) << c.reply; break;
        case 1: EXPECT_NE(dynamic_cast<ActiveMultiHttp*>(channel), nullptr) << c.reply; break;
        case 2: EXPECT_NE(dynamic_cast<PassiveHttp*>(channel), nullptr) << c.reply; break;
        case 3: EXPECT_NE(dynamic_cast<PassiveMultiHttp*>(channel), nullptr) << c.reply; break;
        }
    }
}

TEST_F(SessionFixture, NewTransferReplyReplacesChannelAndFailReleasesIt)
{
    TransferInfo session(false);
    report(session, "transfer", R"({"state":"transfer","file":[{"name":"a","url":"u"}]})");
    Transfer* first = session.channel();
    ASSERT_NE(first, nullptr);
    // A second "transfer" reply without files still leaves a channel in place; only the "fail"
    // reply below releases it.
    report(session, "transfer", R"({"state":"transfer"})");
    EXPECT_NE(session.channel(), nullptr);
    // A reply without "file" keeps the list.
    EXPECT_EQ(session.remoteFiles().size(), 1u);
    report(session, "transfer", R"({"state":"fail"})");
    EXPECT_EQ(session.channel(), nullptr);
}

TEST_F(SessionFixture, PeerFailedOnlyWhenTheFailureIsNotOurOwnEcho)
{
    // The session itself reported "fail" and the service echoed it, so the peer is not blamed.
    TransferInfo echo(false);
    EXPECT_EQ(report(echo, "fail", R"({"state":"fail"})"), "fail");
    EXPECT_FALSE(echo.isPeerFailed());
    TransferInfo peer(false);
    // Here the session reported "transfer" and the service answered "fail", so the failure is the
    // peer's; "no_retry" turns retry off.
    EXPECT_EQ(report(peer, "transfer", R"({"state":"fail","no_retry":true})"), "fail");
    EXPECT_TRUE(peer.isPeerFailed());
    EXPECT_FALSE(peer.isRetryAllowed());
}

TEST_F(SessionFixture, ServerErrorsAreRetriedAndBecomeFail)
{
    TransferInfo session(false);
    // The 503 is retried and the following 200 accepted, so one update makes two requests.
    server.answerSequence("/file/v1/recv", {{503, ""}, {200, R"({"state":"transfer"})"}});
    session.setAuthorization(token);
    EXPECT_EQ(session.update(path, L"1", "transfer", {}), "transfer");
    EXPECT_EQ(server.count("/file/v1/recv"), 2u);

    server.clearRequests();
    // A 404 is not retried: one request, and update returns "fail".
    server.answer("/file/v1/recv", {404, ""});
    EXPECT_EQ(session.update(path, L"1", "transfer", {}), "fail");
    EXPECT_EQ(server.count("/file/v1/recv"), 1u);

    TransferInfo cancelled(false);
    // After cancel, a "transfer" update sends nothing at all and returns "fail".
    cancelled.cancel();
    server.clearRequests();
    cancelled.setAuthorization(token);
    EXPECT_EQ(cancelled.update(path, L"1", "transfer", {}), "fail");
    EXPECT_EQ(server.count("/file/v1/recv"), 0u);
    // The "cancel" report still goes out, once.
    server.answer("/file/v1/recv", {503, ""});
    // The 503 answer to the cancel report is not retried, and the result is still "fail".
    EXPECT_EQ(cancelled.update(path, L"1", "cancel", {}), "fail");
    EXPECT_EQ(server.count("/file/v1/recv"), 1u);
}

// A refused handshake gives up the route only once the service names the refused key again (an
// impostor, or a key the service does not know to be stale); a key it has changed is tried first.
TEST_F(SessionFixture, RefusedPinGivesUpTheRouteOnlyWhenTheServiceNamesItAgain)
{
    // Two distinct keys of the same length and shape, standing for the key before and after a
    // change.
    const std::string keyA = std::string(43, 'A') + "=";
    const std::string keyB = std::string(43, 'B') + "=";
    // One round: a "transfer" reply naming key (or none) and offering one file on the same host
    // and port as url.
    const auto round = [&](TransferInfo& session, const std::string& key) {
        report(session, "transfer",
               R"({"state":"transfer","peer_tls_key":")" + key +
                   R"(","file":[{"name":"a","size":1,"url":"https://10.0.0.7:4000/a"}]})");
    };
    const std::string url = "https://10.0.0.7:4000/ostrel/s/0";
    const std::set<std::string> listed = {"10.0.0.7:4000"};
    struct Step {
        const char* key;  // named by the round before the failure; "" when the round names none
        bool tlsRefused;
        bool listedAfter;
    };
    // Each step gives the key named by the round, whether the failure was a refused handshake, and
    // whether host:port is listed afterwards. Case one: A refused, then a newly named B refused
    // (not listed), then B named again and refused (listed).
    const std::vector<std::vector<Step>> cases = {
        {{"A", true, false}, {"B", true, false}, {"B", true, true}},  // a restart, then B refused twice
        {{"A", true, false}, {"A", true, true}},                      // the same key named again
        {{"A", false, true}},                                         // unreachable: listed at once
        {{"", true, true}},                                           // no key to renew
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        TransferInfo session(false);
        for (size_t s = 0; s < cases[c].size(); ++s) {
            const Step& step = cases[c][s];
            SCOPED_TRACE("case " + std::to_string(c) + ", step " + std::to_string(s));
            // An empty key string sends an empty "peer_tls_key" in the reply.
            round(session, std::string(step.key) == "A" ? keyA : std::string(step.key) == "B" ? keyB : "");
            session.routeFailed(url, step.tlsRefused);
            // Every file of the round fails at the same peer; that counts once.
            session.routeFailed("https://10.0.0.7:4000/ostrel/s/1", step.tlsRefused);
            EXPECT_EQ(session.blackList(), step.listedAfter ? listed : std::set<std::string>());
        }
    }
}

TEST(TransferInfo, BlackListKeepsOneEntryPerHostAndPort)
{
    // Entries are host[:port] as written in the URL, so "a:80" and "a" are distinct; repeats
    // collapse and an unparsable string adds nothing.
    TransferInfo session(false);
    session.addBlackList("http://a:80/x");
    session.addBlackList("http://a:80/y");
    session.addBlackList("http://a/z");
    session.addBlackList("not a url at all");
    const std::set<std::string> expected = {"a", "a:80"};
    EXPECT_EQ(session.blackList(), expected);
}

TEST(TransferInfo, TransferUrlFromPathWithoutPort)
{
    TransferInfo session(false);
    // The host of the path replaces every placeholder; since the path has no port, no port is
    // added.
    EXPECT_EQ(session.getTransferURL("https://files.example/file/v1/send", "http://{SERVER_IP}/r/{SERVER_IP}"),
              "http://files.example/r/files.example");
    // An unparsable path leaves the URL unchanged, placeholder included.
    EXPECT_EQ(session.getTransferURL("::not a uri", "http://{SERVER_IP}/r"), "http://{SERVER_IP}/r");
}

TEST(TransferTask, RoundFileSize)
{
    // One significant digit, halves rounded up: 1234 gives 1000, 1500 gives 2000, 87 gives 90, and
    // a single digit such as 5 stays as it is.
    EXPECT_EQ(roundFileSize(1234), 1000);
    EXPECT_EQ(roundFileSize(1500), 2000);
    EXPECT_EQ(roundFileSize(87), 90);
    EXPECT_EQ(roundFileSize(5), 5);
}

}  // namespace
