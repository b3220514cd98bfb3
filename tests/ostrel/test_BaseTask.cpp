/*
 * Runs tasks against a local HTTP double and checks what they report: state names, the API-key
 * check, the retry rule, cancellation, event delivery, restarts and destruction, API paths built
 * from options, the request body, and error analytics. Most tests start a task, wait for it, and
 * compare the (state, detail) pairs collected by an EventLog with an expected list. Most tasks are
 * ProbeTask objects whose `work` lambda stands in for the server step. The API key and the
 * analytics callbacks are process-wide, so the fixture puts them back around every test.
 */
#include "ostrel/AuthBaseTask.h"
#include "ostrel/BaseInfo.h"
#include "ostrel/BaseTask.h"
#include "ostrel/Defaults.h"
#include "ostrel/TransferTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "TaskProbe.h"
#include "TaskTestUtil.h"
#include "support/FreePort.h"
#include "support/HttpDouble.h"

using namespace Ostrel;
using namespace std::chrono;
using TestSupport::HttpAnswer;
using TestSupport::HttpDouble;
using Codes = std::vector<std::pair<int, int>>;
using TaskTest::errorEvent;
using TaskTest::kFinishedCancel;
using TaskTest::kFinishedError;
using TaskTest::kFinishedSuccess;

namespace {

class TaskTest : public ::testing::Test {
protected:
    void SetUp() override { BaseTask::setApiKey(Defaults::kApiKey); }
    void TearDown() override
    {
        BaseTask::setApiKey(Defaults::kApiKey);
        // The analytics callbacks installed in AnalyticsOnlyForErrors capture that test's locals
        // by reference, so they must be cleared before those locals go out of scope.
        Ostrel::setAnalyticsCallback(nullptr);
        Ostrel::setFLAnalyticsCallback(nullptr);
    }
};

// Supplies only the API server; every other option method keeps what BaseTask::Option provides.
struct FixedOption : BaseTask::Option {
    explicit FixedOption(std::string server) : server_(std::move(server)) {}
    std::string getApiServer() override { return server_; }
    std::string server_;
};

// Adds proxy use and credentials, which RequestCarriesKeyTaskTimeInfosAndProxyValues expects to
// find copied into the task's serverInfo_.
struct ProxyOption : FixedOption {
    using FixedOption::FixedOption;
    bool isUsingProxyServer() override { return true; }
    std::string getProxyUserId() override { return "puser"; }
    std::string getProxyPassword() override { return "ppass"; }
};

// A task that makes one request to `url` through the retry rule.
std::unique_ptr<ProbeTask> requestTask(const std::string& url, EventLog& log)
{
    auto task = std::make_unique<ProbeTask>();
    // The URL is captured by value so that it stays valid after requestTask returns and the task
    // runs the lambda later.
    task->work = [url](ProbeTask& t) {
        Json::Value request(Json::objectValue), response;
        return t.getServerData(url, request, response);
    };
    task->setCallback(log.callback());
    return task;
}

// Whole milliseconds from a to b, truncated toward zero; negative if b comes before a.
long long msBetween(steady_clock::time_point a, steady_clock::time_point b)
{
    return duration_cast<milliseconds>(b - a).count();
}

}  // namespace

TEST_F(TaskTest, StateNames)
{
    ProbeTask task;
    struct Case {
        int code;
        const char* name;
    };
    // Codes next to the named ones (0, -1, 10, and 517, just past the last error) must all map to
    // UNKNOWN and not to a neighbouring name.
    for (const Case& c : std::vector<Case>{{1, "FINISHED"},
                                           {2, "ERROR"},
                                           {257, "FINISHED_SUCCESS"},
                                           {258, "FINISHED_CANCEL"},
                                           {259, "FINISHED_ERROR"},
                                           {513, "ERROR_WRONG_API_KEY"},
                                           {514, "ERROR_SERVER_WRONG_PROTOCOL"},
                                           {515, "ERROR_SERVER_NETWORK"},
                                           {516, "ERROR_PROXY_AUTHENTICATION"},
                                           {10, "UNKNOWN"},
                                           {0, "UNKNOWN"},
                                           {-1, "UNKNOWN"},
                                           {517, "UNKNOWN"}})
        EXPECT_EQ(task.stateToString(c.code), c.name) << c.code;
    // For a value id with nothing stored, the accessors give an empty string and a null pointer.
    EXPECT_TRUE(task.getValue(256).empty());
    EXPECT_EQ(task.getValuePtr(256), nullptr);
    EXPECT_FALSE(task.isRequiredLogin());
}

TEST_F(TaskTest, MissingApiKeyMakesNoRequest)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    // With an empty key, the task must fail with ERROR_WRONG_API_KEY before it opens any
    // connection, so the double sees no request at all.
    BaseTask::setApiKey("");
    EventLog log;
    auto task = requestTask(server.url("/x"), log);
    task->start();
    task->wait();
    EXPECT_EQ(log.codes(), (Codes{errorEvent(Ostrel::BaseTask::ERROR_WRONG_API_KEY), kFinishedError}));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(task->isRunning());
}

TEST_F(TaskTest, RetryRuleAndErrorDetails)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    // A port on which nothing listens, so a connection to it is refused and the task never reaches
    // a server.
    const TestSupport::RefusedPort closed;
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed.port()) + "/none";
    struct Case {
        std::string name;
        std::vector<HttpAnswer> answers;  // empty: nothing listens
        std::size_t attempts;
        Codes events;
    };
    // `attempts` counts the requests the double received. A 200 answer succeeds at once. A 201,
    // 404 or 409 answer fails on the first try without a separate error event. A 503, a body that
    // is not JSON, or a 407 is tried three times before the matching error. A refused connection
    // reaches no server, so its count is 0.
    const std::vector<Case> cases = {
        {"ok", {{200, "{}"}}, 1, {kFinishedSuccess}},
        {"created", {{201, "{}"}}, 1, {kFinishedError}},  // only 200 counts as success
        {"notFound", {{404, "{}"}}, 1, {kFinishedError}},
        {"conflict", {{409, ""}}, 1, {kFinishedError}},
        {"busyThenOk", {{503, ""}, {200, "{}"}}, 2, {kFinishedSuccess}},
        {"busy", {{503, ""}}, 3, {errorEvent(Ostrel::BaseTask::ERROR_SERVER_NETWORK), kFinishedError}},
        {"notJson", {{200, "<html>"}}, 3, {errorEvent(Ostrel::BaseTask::ERROR_SERVER_WRONG_PROTOCOL), kFinishedError}},
        {"proxy", {{407, ""}}, 3, {errorEvent(Ostrel::BaseTask::ERROR_PROXY_AUTHENTICATION), kFinishedError}},
        {"refused", {}, 0, {errorEvent(Ostrel::BaseTask::ERROR_SERVER_NETWORK), kFinishedError}},
    };
    for (const Case& c : cases) {
        const std::string path = "/api/v1/" + c.name;
        // Each case gets its own path built from its name, so the answers and request counts of
        // one case never mix with those of another.
        if (!c.answers.empty())
            server.answerSequence(path, c.answers);
        EventLog log;
        auto task = requestTask(c.answers.empty() ? refused : server.url(path), log);
        task->start();
        task->wait();
        EXPECT_EQ(log.codes(), c.events) << c.name;
        const auto requests = server.requests(path);
        EXPECT_EQ(requests.size(), c.attempts) << c.name;
        // The gaps are checked only when all three requests arrived, so that indexing requests[2]
        // stays in range.
        if (c.name == "busy" && requests.size() == 3) {
            const long long first = requests[1].receivedMs - requests[0].receivedMs;
            const long long second = requests[2].receivedMs - requests[1].receivedMs;
            // The waits are at least 1 s and 2 s, and the second is the longer one; a busy machine may
            // stretch either, so no tight upper bound.
            EXPECT_GE(first, 950);
            EXPECT_GE(second, 1950);
            EXPECT_GT(second, first + 500);
            EXPECT_LT(second, 10000);
        }
    }
}

TEST_F(TaskTest, CancelDuringRetryWaitEndsQuicklyWithoutError)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    server.answer("/busy", {503, ""});
    EventLog log;
    LogCapture lines;
    auto task = requestTask(server.url("/busy"), log);
    task->start();
    // Two requests mean the first wait, of about 1 s, is over and the task has entered the 2 s
    // wait before its third attempt.
    ASSERT_TRUE(server.waitForRequests(2, 5000));
    std::this_thread::sleep_for(milliseconds(300));  // inside the 2 s wait before the third attempt
    const auto cancelledAt = steady_clock::now();
    task->cancel();
    // State 1 is FINISHED, as StateNames shows, so this waits for the final event.
    ASSERT_TRUE(log.waitForState(1, 3000));
    task->wait();
    EXPECT_EQ(log.codes(), (Codes{kFinishedCancel}));
    // Sooner than the 1.7 s left of the wait.
    EXPECT_LT(msBetween(cancelledAt, log.entries().back().at), 1600);
    // There is no third request, because cancelling ended the wait instead of letting the retry go
    // ahead.
    EXPECT_EQ(server.count("/busy"), 2u);
    // cancel() on a running task writes exactly one log line.
    EXPECT_EQ(lines.countStartingWith("Call cancel()\n"), 1u);
}

TEST_F(TaskTest, CancelDuringASlowRequestEndsWithCancel)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    // The third field delays the answer by 10 s, long enough that only cancelling can end the
    // request in time.
    server.answer("/slow", {200, "{}", 10000});
    EventLog log;
    auto task = requestTask(server.url("/slow"), log);
    task->start();
    ASSERT_TRUE(server.waitForRequests(1, 5000));
    const auto cancelledAt = steady_clock::now();
    task->cancel();
    task->wait();
    EXPECT_LT(msBetween(cancelledAt, steady_clock::now()), 5000);  // not the 10 s the answer takes
    EXPECT_EQ(log.codes(), (Codes{kFinishedCancel}));
    EXPECT_EQ(server.count("/slow"), 1u);
}

TEST_F(TaskTest, CancelOfAnIdleTaskDoesNothing)
{
    LogCapture lines;
    ProbeTask task;
    // cancel() on a task that was never started writes no log line and does not set the cancelled
    // flag.
    task.cancel();
    EXPECT_TRUE(lines.lines().empty());
    EXPECT_FALSE(task.isRunning());
    EXPECT_FALSE(task.isCancelled());
}

TEST_F(TaskTest, EventsArriveInOrderWithExactlyOneFinishedLast)
{
    EventLog log;
    ProbeTask task;
    task.work = [](ProbeTask& t) {
        for (int i = 0; i < 50; ++i)
            t.progress(TransferTask::STATE_TRANSFERRING, 25600 + i);
        return 200;
    };
    task.setCallback(log.callback());
    task.start();
    task.wait();
    const Codes codes = log.codes();
    // There must be 50 progress events plus exactly one FINISHED, with nothing before, between or
    // after them.
    ASSERT_EQ(codes.size(), 51u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(codes[i], std::make_pair(int(TransferTask::STATE_TRANSFERRING), 25600 + i));
    EXPECT_EQ(codes.back(), kFinishedSuccess);
}

TEST_F(TaskTest, SlowConsumerHoldsTheWorkerBackAndStillGetsTheFinalEvent)
{
    EventLog log;
    ProbeTask task;
    std::atomic<long long> secondPostMs{0};
    std::atomic<bool> inCallback{false};
    task.work = [&](ProbeTask& t) {
        t.progress(AuthBaseTask::STATE_PREPARING, AuthBaseTask::PREPARING_UPDATED_DEVICE_ID);
        // Spinning here makes the second progress() call happen while the event thread is sleeping
        // inside the callback.
        while (!inCallback)  // the event thread is now in the slow callback
            std::this_thread::sleep_for(milliseconds(1));
        const auto before = steady_clock::now();
        t.progress(AuthBaseTask::STATE_PREPARING, AuthBaseTask::PREPARING_UPDATED_AUTH_TOKEN);
        secondPostMs = msBetween(before, steady_clock::now());
        return 200;  // FINISHED is posted while the token event is still being delivered
    };
    // Each PREPARING event holds the event thread for 300 ms, which blocks the worker's next post;
    // the 150 ms bound below leaves room for timing slack.
    task.setCallback(log.callback([&](int state, int) {
        if (state == AuthBaseTask::STATE_PREPARING) {
            inCallback = true;
            std::this_thread::sleep_for(milliseconds(300));
        }
    }));
    task.start();
    task.wait();
    EXPECT_EQ(log.codes(), (Codes{{AuthBaseTask::STATE_PREPARING, AuthBaseTask::PREPARING_UPDATED_DEVICE_ID},
                                  {AuthBaseTask::STATE_PREPARING, AuthBaseTask::PREPARING_UPDATED_AUTH_TOKEN},
                                  kFinishedSuccess}));
    EXPECT_GE(secondPostMs.load(), 150);  // progress waited for the callback holding the queue lock
}

TEST_F(TaskTest, ThrowingCallbackDoesNotStopDelivery)
{
    EventLog log;
    ProbeTask task;
    task.work = [](ProbeTask& t) {
        t.progress(AuthBaseTask::STATE_PREPARING, AuthBaseTask::PREPARING_UPDATED_DEVICE_ID);
        return 200;
    };
    task.setCallback(log.callback([](int state, int) {
        if (state == AuthBaseTask::STATE_PREPARING)
            throw std::runtime_error("consumer bug");
    }));
    task.start();
    task.wait();
    // The PREPARING event is absent from the log because its callback threw, and FINISHED is still
    // delivered after it.
    EXPECT_EQ(log.codes(), (Codes{kFinishedSuccess}));
}

TEST_F(TaskTest, StartingARunningTaskDoesNothing)
{
    EventLog log;
    ProbeTask task;
    std::atomic<int> calls{0};
    std::atomic<bool> release{false};
    task.work = [&](ProbeTask&) {
        ++calls;
        while (!release)
            std::this_thread::sleep_for(milliseconds(5));
        return 200;
    };
    task.setCallback(log.callback());
    task.start();
    while (calls == 0)
        std::this_thread::sleep_for(milliseconds(5));
    // The first start sets startTime; if it stays the same, the later start() calls did not
    // restart the task.
    const auto stamp = task.startTime();
    task.start();
    task.start();
    EXPECT_EQ(task.startTime(), stamp);
    EXPECT_TRUE(task.isRunning());
    release = true;
    task.wait();
    // The work ran once, so the extra start() calls queued nothing to run afterwards.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(log.codes(), (Codes{kFinishedSuccess}));
    EXPECT_FALSE(task.isRunning());
}

TEST_F(TaskTest, AFinishedTaskCanRunAgain)
{
    EventLog log;
    ProbeTask task;
    task.setCallback(log.callback());
    for (int run = 0; run < 3; ++run) {
        // No `work` is assigned, and, as the expected events show, such a run succeeds. The same
        // object runs three times, with each start following a completed wait.
        task.start();
        task.wait();
    }
    EXPECT_EQ(log.codes(), (Codes{kFinishedSuccess, kFinishedSuccess, kFinishedSuccess}));
}

TEST_F(TaskTest, FinishedTaskReturnsFromWaitPromptly)
{
    ProbeTask task;
    const auto begin = steady_clock::now();
    task.start();
    task.wait();
    EXPECT_LT(msBetween(begin, steady_clock::now()), 2500);  // the event thread does not sleep out its 5 s
}

namespace {
// No destructor of its own: only the base class stands between a forgotten wait and a crash.
struct BareTask : BaseTask {
    // When url is empty, updateServer succeeds at once without sending any request.
    std::string url;
    int updateServer() override
    {
        if (url.empty())
            return 200;
        Json::Value request(Json::objectValue), response;
        return getServerData(url, request, response);
    }
    std::string getAnalyticsCategory() override { return "task_bare"; }
};
}  // namespace

TEST_F(TaskTest, DestroyingARunningTaskCancelsAndJoins)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    server.answer("/slow", {200, "{}", 10000});
    EventLog log;
    const auto begin = steady_clock::now();
    {
        // ProbeTask follows the rule for derived tasks: cancel and wait in its own destructor, while
        // its virtual steps are still intact.
        auto task = requestTask(server.url("/slow"), log);
        task->start();
        ASSERT_TRUE(server.waitForRequests(1, 5000));
    }
    // A destructor that waited for the answer would take at least 10 s; the cancelled run also
    // still delivers its single FINISHED_CANCEL.
    EXPECT_LT(msBetween(begin, steady_clock::now()), 6000);  // not the 10 s the answer takes
    EXPECT_EQ(log.codes(), (Codes{kFinishedCancel}));
}

TEST_F(TaskTest, AFinishedTaskNobodyWaitedForIsDestroyedSafely)
{
    EventLog log;
    {
        BareTask finished;  // no destructor of its own and no wait: the threads are still joinable
        finished.setCallback(log.callback());
        finished.start();
        // The task has posted FINISHED by now, but isRunning() may still be true for a moment, so
        // the loop below waits for it to turn false.
        ASSERT_TRUE(log.waitForState(1, 3000));
        while (finished.isRunning())
            std::this_thread::sleep_for(milliseconds(5));
        std::this_thread::sleep_for(milliseconds(100));  // let both threads leave the task's code
        // Dropping the callback takes the queue lock, which orders this thread after the event
        // thread's last step, as an owner clearing its callback after the final event would.
        finished.setCallback(nullptr);
    }
    EXPECT_EQ(log.codes(), (Codes{kFinishedSuccess}));
}

TEST_F(TaskTest, ApiPathsAndOptions)
{
    ProbeTask task;
    EXPECT_EQ(task.getApiPath("key/push"), std::string(Defaults::kApiUrl) + "key/push");
    FixedOption empty("");
    // An empty server string leaves the default prefix in place.
    task.setOptionValues(&empty);
    EXPECT_EQ(task.getApiPath("key/push"), std::string(Defaults::kApiUrl) + "key/push");
    FixedOption custom("http://127.0.0.1:9/api/v2/");
    task.setOptionValues(&custom);
    struct Case {
        std::string got;
        std::string want;
    };
    // Each extra argument is joined on as a path segment after a '/', with no escaping: the blank
    // and "%2F" appear exactly as given.
    for (const Case& c :
         std::vector<Case>{{task.getApiPath("device/create"), "http://127.0.0.1:9/api/v2/device/create"},
                           {task.getApiPath("friend/search", "a b"), "http://127.0.0.1:9/api/v2/friend/search/a b"},
                           {task.getApiPath("x", "1", "%2F"), "http://127.0.0.1:9/api/v2/x/1/%2F"}})
        EXPECT_EQ(c.got, c.want);
    task.setOptionValues(&empty);  // an empty value keeps what is there
    EXPECT_EQ(task.getApiPath("y"), "http://127.0.0.1:9/api/v2/y");
    task.setOptionValues(nullptr);
}

TEST_F(TaskTest, OptionInterfacesCanBeInheritedVirtually)
{
    struct LevelOne : virtual BaseTask::Option {
        virtual std::string getPushId() = 0;
    };
    struct LevelTwo : virtual LevelOne {
        virtual bool isUsingParallelTransfer() = 0;
    };
    struct AppOption : virtual BaseTask::Option, virtual LevelOne, virtual LevelTwo {
        std::string getApiServer() override { return "http://127.0.0.1:1/"; }
        std::string getPushId() override { return "push"; }
        bool isUsingParallelTransfer() override { return true; }
    };
    AppOption app;
    BaseTask::Option* base = &app;
    // The cast succeeds through the virtual bases even though it starts from a plain Option
    // pointer.
    ASSERT_NE(dynamic_cast<LevelTwo*>(base), nullptr);
    EXPECT_EQ(dynamic_cast<LevelOne*>(base)->getPushId(), "push");
    ProbeTask task;
    task.setOptionValues(base);
    // The task reads getApiServer through the Option base, so the override in the most derived
    // class takes effect.
    EXPECT_EQ(task.getApiPath("a"), "http://127.0.0.1:1/a");
}

TEST_F(TaskTest, RequestCarriesKeyTaskTimeInfosAndProxyValues)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    server.answer("/api/v1/device/update", {200, R"({"r":1})"});
    struct NamedInfo : BaseInfo {
        NamedInfo(const char* k, const char* v) : key(k), value(v) {}
        void toJson(Json::Value& request) const override
        {
            // Both infos write os_type, yet the body holds that key only once, with the value
            // "linux".
            request["os_type"] = osType;
            request[key] = value;
        }
        std::string key, value;
    };
    const NamedInfo first("first", "1"), second("second", "2");
    EventLog log;
    ProbeTask task;
    ProxyOption option(server.url("/api/v1/"));
    task.setOptionValues(&option);
    Json::Value response;
    task.work = [&](ProbeTask& t) {
        Json::Value request(Json::objectValue);
        request["own"] = "x";
        // This overload merges each info's fields into the request next to its own field, and the
        // request also gains task_time.
        return t.getServerData(t.getApiPath("device/update"), request, {&first, &second}, response);
    };
    task.setCallback(log.callback());
    const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    task.start();
    task.wait();
    EXPECT_EQ(log.codes(), (Codes{kFinishedSuccess}));
    EXPECT_EQ(response["r"].asInt(), 1);
    const auto requests = server.requests("/api/v1/device/update");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Ostrel-Key"), Defaults::kApiKey);
    const std::string stamp = std::to_string(task.startTime());
    EXPECT_GE(task.startTime(), before);
    // The body is compact JSON with its keys in sorted order and a trailing newline. Its task_time
    // equals startTime(), which is at least the milliseconds-since-epoch value taken before start.
    EXPECT_EQ(requests[0].body,
              "{\"first\":\"1\",\"os_type\":\"linux\",\"own\":\"x\",\"second\":\"2\",\"task_time\":" + stamp + "}\n");
    // The proxy flag and credentials come from ProxyOption, and the API key comes from the value
    // the fixture set.
    EXPECT_TRUE(task.serverInfo_.useProxy);
    EXPECT_EQ(task.serverInfo_.proxyUserId, "puser");
    EXPECT_EQ(task.serverInfo_.proxyPassword, "ppass");
    EXPECT_EQ(task.serverInfo_.apiKey, Defaults::kApiKey);
}

TEST_F(TaskTest, AnalyticsOnlyForErrors)
{
    struct Hit {
        std::string category, action, label;
        long long value;
    };
    std::mutex mutex;
    std::vector<Hit> hits;
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> flHits;
    Ostrel::setAnalyticsCallback([&](const char* c, const char* a, const char* l, long long v) {
        std::lock_guard<std::mutex> lock(mutex);
        hits.push_back({c, a, l, v});
    });
    Ostrel::setFLAnalyticsCallback([&](const char* name, const std::map<std::string, std::string>& values) {
        std::lock_guard<std::mutex> lock(mutex);
        flHits.emplace_back(name, values);
    });
    ProbeTask task;
    struct Case {
        int state;
        int detail;
        std::string label;
    };
    // Only STATE_ERROR produces a hit, labelled with the error's lowercase name, or "unknown" for
    // an unrecognised detail such as 999. Every other state gives no hit, including
    // FINISHED_ERROR.
    const std::vector<Case> cases = {
        {BaseTask::STATE_ERROR, BaseTask::ERROR_PROXY_AUTHENTICATION, "error_proxy_authentication"},
        {BaseTask::STATE_ERROR, BaseTask::ERROR_SERVER_NETWORK, "error_server_network"},
        {BaseTask::STATE_ERROR, 999, "unknown"},
        {BaseTask::STATE_FINISHED, BaseTask::FINISHED_SUCCESS, ""},
        {BaseTask::STATE_FINISHED, BaseTask::FINISHED_ERROR, ""},
        {AuthBaseTask::STATE_PREPARING, AuthBaseTask::PREPARING_UPDATED_DEVICE_ID, ""},
        {TransferTask::STATE_TRANSFERRING, TransferTask::TRANSFERRING_ACTIVE, ""},
    };
    for (const Case& c : cases) {
        hits.clear();
        flHits.clear();
        // This is called directly on the test thread, so the vectors are filled before it returns
        // and are read without the lock.
        task.analyticsEvent(c.state, c.detail);
        if (c.label.empty()) {
            EXPECT_TRUE(hits.empty()) << c.state;
            EXPECT_TRUE(flHits.empty()) << c.state;
            continue;
        }
        ASSERT_EQ(hits.size(), 1u);
        // The category is the probe task's analytics category, and the action is always
        // "task_error" with a value of 0.
        EXPECT_EQ(hits[0].category, "task_probe");
        EXPECT_EQ(hits[0].action, "task_error");
        EXPECT_EQ(hits[0].label, c.label);
        EXPECT_EQ(hits[0].value, 0);
        ASSERT_EQ(flHits.size(), 1u);
        EXPECT_EQ(flHits[0].first, "task_probe");
        // The second callback receives the same label under the single key "error".
        EXPECT_EQ(flHits[0].second, (std::map<std::string, std::string>{{"error", c.label}}));
    }

    // Through a real run, without any callback installed: analytics still happens.
    hits.clear();
    // The empty key makes the run fail, so it must produce exactly the wrong-key hit even though
    // no task callback is installed.
    BaseTask::setApiKey("");
    ProbeTask failing;
    failing.start();
    failing.wait();
    // The hit is pushed from the task's side, so the lock is taken before reading the shared
    // vector.
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].label, "error_wrong_api_key");
}

TEST_F(TaskTest, LiveTaskCount)
{
    const int before = BaseTask::liveTaskCount();
    {
        ProbeTask a, b;
        // Each live task object adds one to the count, and destroying it takes that one away
        // again.
        EXPECT_EQ(BaseTask::liveTaskCount(), before + 2);
    }
    EXPECT_EQ(BaseTask::liveTaskCount(), before);
}

TEST_F(TaskTest, SleepEndsEarlyOnCancel)
{
    ProbeTask task;
    std::atomic<long long> slept{-1};
    std::atomic<bool> sleeping{false};
    task.work = [&](ProbeTask& t) {
        const auto begin = steady_clock::now();
        sleeping = true;
        t.sleep(10);
        slept = msBetween(begin, steady_clock::now());
        return 200;
    };
    task.start();
    while (!sleeping)
        std::this_thread::sleep_for(milliseconds(1));
    // The sleep is cancelled about 200 ms in, and it must end no sooner than 150 ms and no later
    // than 1200 ms after it began.
    std::this_thread::sleep_for(milliseconds(200));
    task.cancel();
    task.wait();
    EXPECT_GE(slept.load(), 150);
    EXPECT_LT(slept.load(), 1200);
}
