/*
 * Tests of the push-key tasks and the push listener against an HTTP double that plays both the API
 * and the push service. The PushDouble fixture points the options at two path prefixes of one
 * double and signs a device in. `run` drives a one-shot task to its end and returns the recorded
 * events. `startListener` starts a long-lived listener, and `NotificationRecorder` copies each
 * notification payload as it arrives. Each test scripts the answers first, then checks the
 * outcome, the request paths, bodies and headers, and what was notified.
 */
#include "ostrel/Base64Util.h"
#include "ostrel/PushKeyTask.h"
#include "ostrel/PushListenerTask.h"
#include "ostrel/QueryPushKeyTask.h"
#include "ostrel/ReplyPushKeyTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TaskTestUtil.h"

using namespace Ostrel;
using namespace TaskTest;
using TestSupport::HttpDouble;

namespace {

// One copied notification; `peer` is filled only for the peer-receive-completed detail and stays
// empty for the others.
struct Notification {
    int detail;
    std::wstring key;
    std::string peer;
};

// Copies what each NOTIFICATION event points at while the callback runs, as a real owner must.
class NotificationRecorder {
public:
    void attach(PushListenerTask& task)
    {
        // The test thread reads `list()` while this callback may still be appending, so both sides
        // take `mutex_`.
        task.setCallback([this](int state, int detail, const void* data) {
            // Every event is recorded, not only notifications, so `events.outcome()` and
            // `events.waitFor` see the whole stream.
            events.add(state, detail);
            // Only state 100, which `stateToString` names "NOTIFICATION", carries a payload worth
            // copying here.
            if (state != 100)
                return;
            std::lock_guard<std::mutex> lock(mutex_);
            // The peer-receive-completed detail points at a `ReceivedPeerInfo`; every other
            // notification detail is read as a pointer to the key as a `std::wstring`.
            if (detail == PushListenerTask::NOTIFICATION_PEER_RECEIVE_COMPLETEED) {
                const auto* info = static_cast<const PushListenerTask::ReceivedPeerInfo*>(data);
                list_.push_back({detail, info->key, info->peerDeviceId});
            } else {
                list_.push_back({detail, *static_cast<const std::wstring*>(data), ""});
            }
        });
    }
    // Returns a copy taken under the lock, so the caller can iterate it while the callback keeps
    // adding.
    std::vector<Notification> list() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return list_;
    }
    EventRecorder events;

private:
    mutable std::mutex mutex_;
    std::vector<Notification> list_;
};

class PushDouble : public ::testing::Test {
protected:
    // An assertion failure in `SetUp` stops the test before its body runs. The API and push
    // prefixes differ, so each request can be told apart by path.
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        option.api = server.url("/api/v1/");
        option.push = server.url("/push/v1/");
        scriptAuthentication(server);
        signedInDevice(token);
    }

    // Runs the task through `runTask` with the fixture's token and options and returns the
    // recorded outcome. The tests compare that outcome with `kSuccess` or with an error event
    // followed by `kFinishedError`.
    EventList run(BaseTask& task)
    {
        EventRecorder recorder;
        runTask(task, token, option, recorder);
        return recorder.outcome();
    }

    // Returns as soon as the task starts, since a listener keeps running until it is cancelled or
    // fails. The token, options and callback must be set before `start`.
    void startListener(PushListenerTask& task, NotificationRecorder& recorder)
    {
        useTestApiKey();
        task.setAuthTokenValue(&token);
        task.setOptionValues(&option);
        recorder.attach(task);
        task.start();
    }

    HttpDouble server;
    TestOption option;
    AuthTokenValue token;
};

}  // namespace

TEST_F(PushDouble, PushWithoutCommentOrPictureSendsOnlyTheTaskTime)
{
    LogCapture log;
    server.answer("/api/v1/key/push/12+34/dev-9", {200, R"({"received_device_id":"dev-9"})"});
    // The key "12 34" with an empty comment and empty picture: the body must hold nothing but
    // `task_time`.
    PushKeyTask task(L"12 34", "dev-9", L"", "");
    EXPECT_EQ(run(task), kSuccess);
    const auto requests = server.requests("/api/v1/key/push/12+34/dev-9");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(parse(requests[0].body).getMemberNames(), std::vector<std::string>{"task_time"});
    // The blank of the key travels as "+".
    EXPECT_TRUE(log.contains(server.url("/api/v1/key/push/12+34/dev-9")));
    // A reply that names only `received_device_id` gives the result `PUSH_NO_ANSWER`.
    EXPECT_EQ(boost::any_cast<PushKeyTask::PushResult>(task.getValue(256)), PushKeyTask::PUSH_NO_ANSWER);
}

TEST_F(PushDouble, PushCarriesCommentAndPicture)
{
    server.answer("/api/v1/key/push/777/dev-9", {200, R"({"received_device_id":"dev-9"})"});
    // The four bytes "abcd" are Base64 "YWJjZA==", and the expected "YWJjZA" shows the trailing
    // padding is dropped.
    const unsigned char picture[] = {'a', 'b', 'c', 'd'};
    PushKeyTask task(L"777", "dev-9", L"f\u00fcr dich", picture, sizeof picture);
    EXPECT_EQ(run(task), kSuccess);
    const Json::Value body = parse(server.requests("/api/v1/key/push/777/dev-9")[0].body);
    // The wide comment travels as UTF-8, so ü becomes the two bytes C3 BC.
    EXPECT_EQ(body["comment"].asString(), "f\xC3\xBCr dich");
    EXPECT_EQ(body["thumbnail"].asString(), "YWJjZA");
}

TEST_F(PushDouble, PushThatNoDeviceReceivedFails)
{
    // A 200 reply without `received_device_id` counts as no device receiving the key.
    server.answer("/api/v1/key/push/777/dev-9", {200, "{}"});
    PushKeyTask task(L"777", "dev-9", L"", "");
    EXPECT_EQ(run(task), (EventList{errorEvent(Ostrel::PushKeyTask::ERROR_SEND_KEY_FAILED), kFinishedError}));
    EXPECT_EQ(task.stateToString(522), "ERROR_SEND_KEY_FAILED");
}

TEST_F(PushDouble, QueryReadsTheKeyInfoAndPrefersTheInlineThumbnail)
{
    // Both an inline thumbnail and a URL are given. The inline "YWJj" decodes to "abc", and the
    // URL must never be fetched. The file size 5000000000 is above 4294967295, so it only survives
    // intact in a 64-bit field.
    server.answer("/api/v1/key/push/query/555", {200,
                                                 "{\"key\":\"555\",\"expires_time\":1700000600,\"file_number\":3,"
                                                 "\"file_size\":5000000000,\"comment\":\"hi \xE2\x98\xBA\","
                                                 "\"thumbnail\":\"YWJj\",\"thumbnail_url\":\"" +
                                                     server.url("/thumb/555") +
                                                     "\",\"sent_time\":1700000000,\"device_id\":\"dev-3\","
                                                     "\"device_name\":\"desk\",\"profile_name\":\"Desk\","
                                                     "\"os_type\":\"linux\"}"});
    server.answer("/thumb/555", {200, "downloaded"});
    QueryPushKeyTask task(L"555");
    EXPECT_EQ(run(task), kSuccess);
    const auto info = boost::any_cast<QueryPushKeyTask::KeyInfo>(task.getValue(256));
    EXPECT_EQ(info.key, L"555");
    EXPECT_EQ(info.expiresTime, 1700000600);
    EXPECT_EQ(info.fileNumber, 3);
    EXPECT_EQ(info.fileSize, 5000000000ULL);
    // The bytes E2 98 BA in the reply are the UTF-8 form of U+263A, compared here as a wide
    // string.
    EXPECT_EQ(info.comment, L"hi \u263a");
    EXPECT_EQ(std::string(info.thumbnail.begin(), info.thumbnail.end()), "abc");
    EXPECT_EQ(info.sentTime, 1700000000);
    EXPECT_EQ(info.deviceId, "dev-3");
    EXPECT_EQ(info.deviceName, "desk");
    EXPECT_EQ(info.profileName, L"Desk");
    EXPECT_EQ(info.osType, "linux");
    EXPECT_EQ(server.count("/thumb/555"), 0u);
}

TEST_F(PushDouble, QueryDownloadsTheThumbnailWhenNoneIsInline)
{
    // With only `thumbnail_url` present, the downloaded body becomes the thumbnail, and the
    // missing `file_number` reads as 0.
    server.answer("/api/v1/key/push/query/556", {200, "{\"thumbnail_url\":\"" + server.url("/thumb/556") + "\"}"});
    server.answer("/thumb/556", {200, "downloaded"});
    QueryPushKeyTask task(L"556");
    EXPECT_EQ(run(task), kSuccess);
    const auto info = boost::any_cast<QueryPushKeyTask::KeyInfo>(task.getValue(256));
    EXPECT_EQ(std::string(info.thumbnail.begin(), info.thumbnail.end()), "downloaded");
    EXPECT_EQ(info.fileNumber, 0);
}

TEST_F(PushDouble, QueryOfAnUnknownKeyNamesIt)
{
    // A 404 from the query is reported as `ERROR_NO_EXIST_KEY` rather than as a generic failure.
    server.answer("/api/v1/key/push/query/404404", {404, ""});
    QueryPushKeyTask task(L"404404");
    EXPECT_EQ(run(task), (EventList{errorEvent(Ostrel::QueryPushKeyTask::ERROR_NO_EXIST_KEY), kFinishedError}));
    EXPECT_EQ(task.stateToString(522), "ERROR_NO_EXIST_KEY");
}

TEST_F(PushDouble, ReplySaysAcceptOrIgnore)
{
    server.answer("/api/v1/key/push/reply/321", {200, "{}"});
    for (bool accept : {true, false}) {
        // The same scripted answer serves both passes; clearing the log keeps each pass's check to
        // its own single request.
        server.clearRequests();
        ReplyPushKeyTask task(L"321", accept);
        EXPECT_EQ(run(task), kSuccess);
        const auto requests = server.requests("/api/v1/key/push/reply/321");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(parse(requests[0].body)["status"].asString(), accept ? "accept" : "ignore");
    }
}

TEST_F(PushDouble, FetchTurnsEveryActionIntoItsNotification)
{
    // Eight entries yield six notifications. The unknown action (k6) and the entry with no action
    // (k7) are dropped. The entry with no key still notifies, with an empty key. k4, lacking
    // `peer_device_id`, reports the peer as "null".
    server.answer("/push/v1/get", {200, R"([
        {"key":"k1","action":"upload"},
        {"key":"k2","action":"download"},
        {"key":"k3","action":"peer_recv_completed","peer_device_id":"dev-7"},
        {"key":"k4","action":"peer_recv_completed"},
        {"key":"k5","action":"recv_key"},
        {"key":"k6","action":"something_else"},
        {"key":"k7"},
        {"action":"recv_key"}
    ])"});
    // Built with false, the listener ends with success after this one fetch. The listeners built
    // with true go on to `/sub` waits.
    PushListenerTask task(false);
    NotificationRecorder recorder;
    startListener(task, recorder);
    task.wait();

    EXPECT_EQ(recorder.events.outcome(), kSuccess);
    const auto list = recorder.list();
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].detail, PushListenerTask::NOTIFICATION_REQUEST_UPLOAD);
    EXPECT_EQ(list[0].key, L"k1");
    EXPECT_EQ(list[1].detail, PushListenerTask::NOTIFICATION_REQUESTD_DOWNLOAD);
    EXPECT_EQ(list[1].key, L"k2");
    EXPECT_EQ(list[2].detail, PushListenerTask::NOTIFICATION_PEER_RECEIVE_COMPLETEED);
    EXPECT_EQ(list[2].key, L"k3");
    EXPECT_EQ(list[2].peer, "dev-7");
    EXPECT_EQ(list[3].detail, PushListenerTask::NOTIFICATION_PEER_RECEIVE_COMPLETEED);
    EXPECT_EQ(list[3].peer, "null");
    EXPECT_EQ(list[4].detail, PushListenerTask::NOTIFICATION_RECEIVE_KEY);
    EXPECT_EQ(list[4].key, L"k5");
    EXPECT_EQ(list[5].detail, PushListenerTask::NOTIFICATION_RECEIVE_KEY);
    EXPECT_EQ(list[5].key, L"");

    // The push service sees the device's token but neither the API key nor a task time.
    const auto gets = server.requests("/push/v1/get");
    // The fetch is a bodiless POST authorised by the device token.
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].method, "POST");
    EXPECT_EQ(gets[0].body, "");
    EXPECT_EQ(gets[0].header("Authorization"), "Bearer device-token");
    EXPECT_FALSE(gets[0].hasHeader("Ostrel-Key"));
    EXPECT_EQ(task.stateToString(25614), "NOTIFICATION_PEER_RECEIVE_COMPLETEED");
    EXPECT_EQ(task.stateToString(100), "NOTIFICATION");
}

TEST_F(PushDouble, WakeUpKeyIsRealtimeAndIdleCyclesNeedNoFetch)
{
    // Trace: get "[]", then sub wakes for k2, then get returns k1 and k2. k1 is notified normally,
    // and k2 only once, as realtime. Then sub 504, then sub again with no get in between, held
    // open for 20000 ms.
    server.answerSequence(
        "/push/v1/get",
        {{200, "[]"}, {200, R"([{"key":"k1","action":"recv_key"},{"key":"k2","action":"recv_key"}])"}, {200, "[]"}});
    // Wake-up for k2, then the service's own time-out, then a poll that stays open.
    server.answerSequence("/push/v1/sub", {{200, R"({"key":"k2"})"}, {504, ""}, {200, "{}", 20000}});
    PushListenerTask task(true);
    NotificationRecorder recorder;
    startListener(task, recorder);
    ASSERT_TRUE(server.waitForRequests(5, 5000));
    EXPECT_TRUE(recorder.events.waitFor(PushListenerTask::NOTIFICATION_RECEIVE_KEY_REALTIME, 2000));

    // Cancel must break the open 20-second poll; the wait has to end within 1500 ms.
    const auto begin = std::chrono::steady_clock::now();
    task.cancel();
    task.wait();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1500));
    EXPECT_EQ(recorder.events.outcome(), (EventList{kFinishedCancel}));

    const auto list = recorder.list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].key, L"k1");
    EXPECT_EQ(list[0].detail, PushListenerTask::NOTIFICATION_RECEIVE_KEY);
    EXPECT_EQ(list[1].key, L"k2");
    EXPECT_EQ(list[1].detail, PushListenerTask::NOTIFICATION_RECEIVE_KEY_REALTIME);
    EXPECT_EQ(apiPaths(server),
              (Paths{"/push/v1/get", "/push/v1/sub", "/push/v1/get", "/push/v1/sub", "/push/v1/sub"}));
    for (const auto& r : server.requests("/push/v1/sub")) {
        EXPECT_EQ(r.body, "");
        EXPECT_FALSE(r.hasHeader("Ostrel-Key"));
    }
}

TEST_F(PushDouble, RejectedWaitRenewsTheTokenAndOtherClientErrorsEndTheListener)
{
    server.answer("/push/v1/get", {200, "[]"});
    // Trace: get, then sub 401 renews through auth/device and device/update, then get and sub
    // again. The second sub gets 403, which ends the listener with `ERROR_WRONG_API_KEY`.
    server.answerSequence("/push/v1/sub", {{401, ""}, {403, ""}});
    PushListenerTask task(true);
    NotificationRecorder recorder;
    startListener(task, recorder);
    task.wait();
    EXPECT_EQ(recorder.events.outcome(),
              (EventList{errorEvent(Ostrel::BaseTask::ERROR_WRONG_API_KEY), kFinishedError}));
    EXPECT_EQ(apiPaths(server),
              (Paths{"/push/v1/get", "/push/v1/sub", "auth/device", "device/update", "/push/v1/get", "/push/v1/sub"}));
    // The renewed wait still sends the device token the double handed out.
    EXPECT_EQ(server.requests("/push/v1/sub")[1].header("Authorization"), "Bearer device-token");
}

TEST_F(PushDouble, FailingFirstFetchEndsTheListener)
{
    // A failed first fetch ends the listener with `kFinishedError` alone, no error event before
    // it, and it never reaches a wait.
    server.answer("/push/v1/get", {404, ""});
    PushListenerTask task(true);
    NotificationRecorder recorder;
    startListener(task, recorder);
    task.wait();
    EXPECT_EQ(recorder.events.outcome(), (EventList{kFinishedError}));
    EXPECT_EQ(server.count("/push/v1/sub"), 0u);
}

TEST_F(PushDouble, TransportTroubleBacksOffAndCancelEndsTheWaitPromptly)
{
    LogCapture log;
    server.answer("/push/v1/get", {200, "[]"});
    // Each wait fails with 500, which logs "push listener error" and starts a back-off before the
    // next cycle.
    server.answer("/push/v1/sub", {500, ""});
    PushListenerTask task(true);
    NotificationRecorder recorder;
    startListener(task, recorder);
    ASSERT_TRUE(server.waitForRequests(2, 5000));
    // Gives the log line up to 50 × 20 ms = 1 s to appear.
    for (int i = 0; i < 50 && !log.contains("push listener error\n"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(log.contains("push listener error\n"));

    const auto begin = std::chrono::steady_clock::now();
    task.cancel();
    task.wait();
    // Cancelling during the back-off must end the task within 1500 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1500));
    EXPECT_EQ(recorder.events.outcome(), (EventList{kFinishedCancel}));
    // The back-off was cut short: no fetch and no further wait followed.
    EXPECT_EQ(server.count("/push/v1/sub"), 1u);
    EXPECT_EQ(server.count("/push/v1/get"), 1u);
}

TEST_F(PushDouble, PayloadsStayValidWhileASlowOwnerLagsBehind)
{
    server.answerSequence("/push/v1/get", {{200, R"([{"key":"first-key-with-a-long-name","action":"recv_key"},
                                                     {"key":"second-key-with-a-long-name","action":"upload"}])"},
                                           {200, R"([{"key":"third-key-with-a-long-name","action":"download"}])"},
                                           {200, "[]"}});
    // Two fetches deliver three keys in all, and the second wait then stays open so the listener
    // is idle at the end.
    server.answerSequence("/push/v1/sub", {{200, R"({"key":"x"})"}, {200, "{}", 20000}});
    PushListenerTask task(true);
    std::mutex mutex;
    std::vector<std::wstring> keys;
    useTestApiKey();
    task.setAuthTokenValue(&token);
    task.setOptionValues(&option);
    // Each notification takes at least 150 ms, so three take at least 450 ms. The payload is
    // copied only after the sleep, which checks that it is still valid by then.
    task.setCallback([&](int state, int, const void* data) {
        if (state != 100)
            return;
        // Slow enough that the worker fetches again while earlier payloads are still queued.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::lock_guard<std::mutex> lock(mutex);
        keys.push_back(*static_cast<const std::wstring*>(data));
    });
    task.start();
    // Polls up to 100 × 20 ms = 2 s for all three keys before cancelling.
    for (int i = 0; i < 100; ++i) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (keys.size() == 3)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    task.cancel();
    task.wait();
    // All three keys must arrive whole and in the order they were fetched.
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"first-key-with-a-long-name", L"second-key-with-a-long-name",
                                               L"third-key-with-a-long-name"}));
}
