/*
 * Drives authenticated tasks, mostly CloseNearbyTask, against an HttpDouble that answers scripted
 * statuses per API path and records every request, and checks the sign-in sequence AuthBaseTask
 * runs before a task's own request. A shared AuthTokenValue carries the device id and password,
 * the user id and password and the current auth token between tasks; each test sets what it holds
 * on entry and what the service answers, then compares the ordered paths asked, the Authorization
 * headers, the recorded events and what the record holds afterwards. The record's timed_mutex is
 * what concurrent tasks contend on, and the last tests exercise it with threads.
 */
#include "ostrel/AuthBaseTask.h"
#include "ostrel/Base64Util.h"
#include "ostrel/CloseNearbyTask.h"
#include "ostrel/LocalDeviceInfo.h"
#include "ostrel/LoginUserTask.h"
#include "ostrel/LogoutUserTask.h"
#include "ostrel/UnregisterUserTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "TaskTestUtil.h"

using namespace Ostrel;
using namespace TaskTest;
using TestSupport::HttpAnswer;
using TestSupport::HttpDouble;

namespace {

// Each test starts from the standard authentication answers of scriptAuthentication plus a 200 for
// the task's own path, so a test overrides only the paths it is about.
class AuthSequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An assertion in SetUp stops the test before any request if the double is not running.
        ASSERT_TRUE(server.isRunning());
        option.api = server.url("/api/v1/");
        scriptAuthentication(server);
        server.answer("/api/v1/device/nearby/close", {200, "{}"});
    }

    // The simplest authenticated task: one request of its own after the sign-in.
    EventList runClose()
    {
        CloseNearbyTask task;
        runTask(task, token, option, recorder);
        return recorder.outcome();
    }

    HttpDouble server;
    TestOption option;
    // The credential record the task reads and updates; each test fills it before the run and
    // checks it afterwards.
    AuthTokenValue token;
    EventRecorder recorder;
};

}  // namespace

// On an empty record the task registers a device, signs in as it, updates the device and then
// makes its own request; the new id, password and token are stored and both PREPARING updates are
// reported.
TEST_F(AuthSequence, EmptyRecordRegistersSignsInAndRefreshesTheDevice)
{
    EXPECT_EQ(runClose(), kSuccess);
    EXPECT_EQ(apiPaths(server), (Paths{"device/create", "auth/device", "device/update", "device/nearby/close"}));
    EXPECT_TRUE(recorder.has(AuthBaseTask::STATE_PREPARING, AuthBaseTask::PREPARING_UPDATED_DEVICE_ID));
    EXPECT_TRUE(recorder.has(AuthBaseTask::STATE_PREPARING, AuthBaseTask::PREPARING_UPDATED_AUTH_TOKEN));
    EXPECT_EQ(token.deviceId, "dev-1");
    EXPECT_EQ(token.devicePassword, "pw-1");
    EXPECT_EQ(token.authToken, "device-token");

    // Indexes follow the path order checked above: 0 create, 1 device sign-in, 2 update, 3 the
    // task's request.
    const auto requests = server.requests();
    // Registration carries the device record; nothing authenticates it yet.
    const Json::Value create = parse(requests[0].body);
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_EQ(create["profile_name"].asString(), "Test PC \xC3\xA9");
    EXPECT_EQ(create["push_id"].asString(), "push-test-1");
    EXPECT_EQ(create["os_type"].asString(), "linux");
    EXPECT_EQ(create["manufacturer"].asString(), "Linux");
    EXPECT_EQ(create["device_uid"].asString(), LocalDeviceInfo().deviceUid);
    // The device signs in with Basic credentials, everything after with the Bearer token.
    EXPECT_EQ(requests[1].header("Authorization"), "Basic " + toBase64(std::string("dev-1:pw-1")));
    EXPECT_EQ(parse(requests[1].body)["device_uid"].asString(), LocalDeviceInfo().deviceUid);
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer device-token");
    EXPECT_EQ(requests[3].header("Authorization"), "Bearer device-token");
}

// A 401 for the stored device leads to registration and a second sign-in within the same run, and
// the new credentials replace the old ones in the record.
TEST_F(AuthSequence, StaleDeviceCredentialsAreReplacedInTheSameAuthentication)
{
    token.deviceId = "old-dev";
    token.devicePassword = "old-pw";
    // The first auth/device request gets 401 and the second gets 200 with the token.
    server.answerSequence("/api/v1/auth/device", {{401, ""}, {200, R"({"access_token":"device-token"})"}});

    EXPECT_EQ(runClose(), kSuccess);
    EXPECT_EQ(apiPaths(server),
              (Paths{"auth/device", "device/create", "auth/device", "device/update", "device/nearby/close"}));
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].header("Authorization"), "Basic " + toBase64(std::string("old-dev:old-pw")));
    EXPECT_FALSE(requests[1].hasHeader("Authorization"));
    EXPECT_EQ(token.deviceId, "dev-1");
    EXPECT_EQ(token.devicePassword, "pw-1");
}

// A 401 from auth/user clears the stored user id and password; the task still succeeds with the
// device token, which its own request carries.
TEST_F(AuthSequence, UserWhosePasswordChangedIsDroppedAndTheTaskGoesOnAsTheDevice)
{
    token.deviceId = "dev-1";
    token.devicePassword = "pw-1";
    token.userId = "alice";
    token.userPassword = "old-secret";
    server.answer("/api/v1/auth/user", {401, ""});

    EXPECT_EQ(runClose(), kSuccess);
    EXPECT_EQ(apiPaths(server), (Paths{"auth/device", "auth/user", "device/update", "device/nearby/close"}));
    const Json::Value login = parse(server.requests()[1].body);
    EXPECT_EQ(login["user_id"].asString(), "alice");
    EXPECT_EQ(login["password"].asString(), "old-secret");
    EXPECT_TRUE(token.userId.empty());
    EXPECT_TRUE(token.userPassword.empty());
    EXPECT_EQ(token.authToken, "device-token");
    EXPECT_EQ(server.requests()[3].header("Authorization"), "Bearer device-token");
}

// With a user id but no password only auth/device is asked, with the user id in its body; the user
// is kept when the answer names the same id, compared without regard to case, and dropped when it
// names none or another.
TEST_F(AuthSequence, BoundUserRenewsThroughTheDeviceWithoutAPassword)
{
    struct Case {
        const char* answer;  // of auth/device
        bool keepsUser;
    };
    const std::vector<Case> cases = {
        {R"({"access_token":"user-token","user_id":"alice"})", true},
        {R"({"access_token":"user-token","user_id":"ALICE"})", true},  // ids are equal without regard to case
        {R"({"access_token":"device-token"})", false},                 // unbound: signed out or password changed
        {R"({"access_token":"device-token","user_id":"mallory"})", false},
    };
    for (const Case& c : cases) {
        // Resets what the previous case left: recorded requests and events, and the record back to
        // a signed-in device with no token and only a user id.
        server.clearRequests();
        server.answer("/api/v1/auth/device", {200, c.answer});
        recorder.clear();
        signedInDevice(token);
        token.authToken.clear();
        token.userId = "alice";
        token.userPassword.clear();

        EXPECT_EQ(runClose(), kSuccess) << c.answer;
        // No password to send: auth/user is not asked.
        EXPECT_EQ(apiPaths(server), (Paths{"auth/device", "device/update", "device/nearby/close"})) << c.answer;
        EXPECT_EQ(parse(server.requests()[0].body)["user_id"].asString(), "alice") << c.answer;
        EXPECT_EQ(token.userId, c.keepsUser ? "alice" : "") << c.answer;
    }
}

// A stored user with a password signs in through auth/user after the device, and the user token is
// what the task's request carries.
TEST_F(AuthSequence, StoredUserSignsInAfterTheDevice)
{
    signedInDevice(token);
    token.authToken.clear();
    token.userId = "alice";
    token.userPassword = "secret";

    EXPECT_EQ(runClose(), kSuccess);
    EXPECT_EQ(apiPaths(server), (Paths{"auth/device", "auth/user", "device/update", "device/nearby/close"}));
    EXPECT_EQ(token.authToken, "user-token");
    EXPECT_EQ(server.requests()[3].header("Authorization"), "Bearer user-token");
}

// A 401 on the task's own request renews the token by signing in and updating the device, then
// repeats the request once with the new token.
TEST_F(AuthSequence, RejectedTokenIsRenewedAndTheRequestRepeatedOnce)
{
    signedInDevice(token);
    token.authToken = "expired-token";
    server.answerSequence("/api/v1/device/nearby/close", {{401, ""}, {200, "{}"}});

    EXPECT_EQ(runClose(), kSuccess);
    EXPECT_EQ(apiPaths(server), (Paths{"device/nearby/close", "auth/device", "device/update", "device/nearby/close"}));
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer expired-token");
    EXPECT_EQ(requests[3].header("Authorization"), "Bearer device-token");
    EXPECT_EQ(token.authToken, "device-token");
}

// When the repeated request is rejected as well, the task ends with an authentication error
// instead of renewing again, so its request is made exactly twice.
TEST_F(AuthSequence, SecondRejectionOfAFreshTokenIsFinal)
{
    signedInDevice(token);
    token.authToken = "expired-token";
    server.answer("/api/v1/device/nearby/close", {401, ""});

    EXPECT_EQ(runClose(), (EventList{errorEvent(Ostrel::AuthBaseTask::ERROR_SERVER_AUTHENTICATION), kFinishedError}));
    EXPECT_EQ(apiPaths(server), (Paths{"device/nearby/close", "auth/device", "device/update", "device/nearby/close"}));
}

// Statuses of the task's own request map to outcomes: 403 to a wrong-API-key error after one
// attempt, 404 to a bare error finish after one, and a 200 whose body is not JSON to a protocol
// error after three attempts.
TEST_F(AuthSequence, StatusOfTheTasksOwnRequestBecomesItsError)
{
    struct Case {
        HttpAnswer answer;
        EventList outcome;
        std::size_t attempts;
    };
    const std::vector<Case> cases = {
        {{403, ""}, {errorEvent(Ostrel::BaseTask::ERROR_WRONG_API_KEY), kFinishedError}, 1},
        {{404, ""}, {kFinishedError}, 1},
        {{200, "not json"}, {errorEvent(Ostrel::BaseTask::ERROR_SERVER_WRONG_PROTOCOL), kFinishedError}, 3},
    };
    for (const auto& c : cases) {
        // A fresh double, options and record per case, so neither the fixture's answers nor its
        // request counts mix in.
        HttpDouble local;
        TestOption localOption;
        localOption.api = local.url("/api/v1/");
        local.answer("/api/v1/device/nearby/close", c.answer);
        AuthTokenValue localToken;
        signedInDevice(localToken);
        EventRecorder localRecorder;
        CloseNearbyTask task;
        runTask(task, localToken, localOption, localRecorder);
        EXPECT_EQ(localRecorder.outcome(), c.outcome) << c.answer.status;
        EXPECT_EQ(local.count("/api/v1/device/nearby/close"), c.attempts) << c.answer.status;
    }
}

// With device sign-in and registration both refused, the task gives up after three registrations
// with an authentication error and never makes its own request.
TEST_F(AuthSequence, ThreeRejectedRegistrationsEndTheTaskWithAnAuthenticationError)
{
    token.deviceId = "old-dev";
    token.devicePassword = "old-pw";
    server.answer("/api/v1/auth/device", {401, ""});
    server.answer("/api/v1/device/create", {401, ""});

    EXPECT_EQ(runClose(), (EventList{errorEvent(Ostrel::AuthBaseTask::ERROR_SERVER_AUTHENTICATION), kFinishedError}));
    // Pass one signs in with the stale device; later passes start from an empty record.
    EXPECT_EQ(apiPaths(server), (Paths{"auth/device", "device/create", "device/create", "device/create"}));
    EXPECT_EQ(server.count("/api/v1/device/nearby/close"), 0u);
}

// A registration answer without a password ends the task with no error event, stores no device id
// and asks nothing further.
TEST_F(AuthSequence, RegistrationAnswerWithoutPasswordFailsWithoutErrorEvent)
{
    server.answer("/api/v1/device/create", {200, R"({"device_id":"dev-1"})"});
    EXPECT_EQ(runClose(), (EventList{kFinishedError}));
    EXPECT_EQ(apiPaths(server), (Paths{"device/create"}));
    EXPECT_TRUE(token.deviceId.empty());
}

// When the record's token has changed by the time a 401 comes back, the task repeats its request
// with that token instead of signing in again.
TEST_F(AuthSequence, TokenRenewedByAnotherTaskIsUsedInsteadOfSigningInAgain)
{
    signedInDevice(token);
    token.authToken = "old-token";
    // The first answer is slow so that "another task" can renew the token meanwhile.
    server.answerSequence("/api/v1/device/nearby/close", {{401, "", 400}, {200, "{}"}});
    // Waits for the first request to arrive, then replaces the token under the record's lock while
    // that answer is still delayed.
    std::thread other([this] {
        ASSERT_TRUE(server.waitForRequests(1, 5000));
        std::lock_guard<std::timed_mutex> lock(token.lock);
        token.authToken = "renewed-token";
    });

    EXPECT_EQ(runClose(), kSuccess);
    other.join();
    EXPECT_EQ(apiPaths(server), (Paths{"device/nearby/close", "device/nearby/close"}));
    EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer renewed-token");
    EXPECT_EQ(token.authToken, "renewed-token");
}

// UnregisterUserTask needs a signed-in user; with only a device it fails with ERROR_REQUIRED_LOGIN
// before sending anything.
TEST_F(AuthSequence, RequiredSignInMissingMakesNoRequestOfTheTask)
{
    signedInDevice(token);
    UnregisterUserTask task;
    runTask(task, token, option, recorder);
    EXPECT_EQ(recorder.outcome(), (EventList{errorEvent(Ostrel::AuthBaseTask::ERROR_REQUIRED_LOGIN), kFinishedError}));
    EXPECT_TRUE(server.requests().empty());
}

// Two tasks starting together on one empty record must register and sign in only once between
// them, and both requests carry the same device token.
TEST_F(AuthSequence, TwoTasksOnAnEmptySharedRecordCreateOneDevice)
{
    // A slow registration keeps the first task inside the authentication while the second arrives.
    server.answer("/api/v1/device/create", {200, R"({"device_id":"dev-1","password":"pw-1"})", 300});
    CloseNearbyTask first;
    CloseNearbyTask second;
    EventRecorder firstEvents;
    EventRecorder secondEvents;
    // The tasks are set up by hand here, API key, shared record, options and recorders, so that
    // both can be started before either is waited on.
    useTestApiKey();
    first.setAuthTokenValue(&token);
    second.setAuthTokenValue(&token);
    first.setOptionValues(&option);
    second.setOptionValues(&option);
    firstEvents.attach(first);
    secondEvents.attach(second);
    first.start();
    second.start();
    first.wait();
    second.wait();

    EXPECT_EQ(firstEvents.outcome(), kSuccess);
    EXPECT_EQ(secondEvents.outcome(), kSuccess);
    EXPECT_EQ(server.count("/api/v1/device/create"), 1u);
    EXPECT_EQ(server.count("/api/v1/auth/device"), 1u);
    EXPECT_EQ(server.count("/api/v1/device/nearby/close"), 2u);
    for (const auto& r : server.requests("/api/v1/device/nearby/close"))
        EXPECT_EQ(r.header("Authorization"), "Bearer device-token");
}

// stateToString names state, error and preparing codes alike, and a code it does not know gives
// UNKNOWN.
TEST_F(AuthSequence, CodesAreNamedThroughTheTask)
{
    CloseNearbyTask task;
    EXPECT_EQ(task.stateToString(10), "PREPARING");
    EXPECT_EQ(task.stateToString(517), "ERROR_REQUIRED_LOGIN");
    EXPECT_EQ(task.stateToString(518), "ERROR_SERVER_AUTHENTICATION");
    EXPECT_EQ(task.stateToString(2561), "PREPARING_UPDATED_DEVICE_ID");
    EXPECT_EQ(task.stateToString(2562), "PREPARING_UPDATED_AUTH_TOKEN");
    EXPECT_EQ(task.stateToString(513), "ERROR_WRONG_API_KEY");
    EXPECT_EQ(task.stateToString(4242), "UNKNOWN");
}

// With a signed-in device, login asks only auth/user, authorised by the device token, and stores
// the user id, password and user token.
TEST_F(AuthSequence, LoginStoresTheUserAndItsToken)
{
    signedInDevice(token);
    LoginUserTask task("alice", "secret");
    runTask(task, token, option, recorder);
    EXPECT_EQ(recorder.outcome(), kSuccess);
    EXPECT_EQ(apiPaths(server), (Paths{"auth/user"}));
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer device-token");
    EXPECT_EQ(token.userId, "alice");
    EXPECT_EQ(token.userPassword, "secret");
    EXPECT_EQ(token.authToken, "user-token");
}

// On an empty record, login first registers the device, signs it in and updates it.
TEST_F(AuthSequence, LoginOnAnEmptyRecordRegistersTheDeviceFirst)
{
    LoginUserTask task("alice", "secret");
    runTask(task, token, option, recorder);
    EXPECT_EQ(recorder.outcome(), kSuccess);
    EXPECT_EQ(apiPaths(server), (Paths{"device/create", "auth/device", "device/update", "auth/user"}));
    EXPECT_EQ(token.authToken, "user-token");
}

// A failed login clears the user id and password but keeps the device token; 401, 403 and 500
// become authentication, wrong-API-key and network errors.
TEST_F(AuthSequence, LoginFailuresClearTheUserAndSayWhy)
{
    struct Case {
        int status;
        EventList outcome;
    };
    const std::vector<Case> cases = {
        {401, {errorEvent(Ostrel::AuthBaseTask::ERROR_SERVER_AUTHENTICATION), kFinishedError}},
        {403, {errorEvent(Ostrel::BaseTask::ERROR_WRONG_API_KEY), kFinishedError}},
        {500, {errorEvent(Ostrel::BaseTask::ERROR_SERVER_NETWORK), kFinishedError}},
    };
    for (const auto& c : cases) {
        HttpDouble local;
        TestOption localOption;
        localOption.api = local.url("/api/v1/");
        local.answer("/api/v1/auth/user", {c.status, ""});
        AuthTokenValue localToken;
        signedInDevice(localToken);
        EventRecorder localRecorder;
        LoginUserTask task("alice", "wrong");
        runTask(task, localToken, localOption, localRecorder);
        EXPECT_EQ(localRecorder.outcome(), c.outcome) << c.status;
        EXPECT_TRUE(localToken.userId.empty()) << c.status;
        EXPECT_TRUE(localToken.userPassword.empty()) << c.status;
        EXPECT_EQ(localToken.authToken, "device-token") << c.status;
    }
}

// Logout sends the user token to auth/logout, then signs the device in again, so the record ends
// with the device token and no user.
TEST_F(AuthSequence, LogoutFallsBackToTheDeviceSignIn)
{
    signedInDevice(token);
    signedInUser(token, "user-token");
    server.answer("/api/v1/auth/logout", {200, "{}"});

    LogoutUserTask task;
    runTask(task, token, option, recorder);
    EXPECT_EQ(recorder.outcome(), kSuccess);
    EXPECT_EQ(apiPaths(server), (Paths{"auth/logout", "auth/device", "device/update"}));
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer user-token");
    EXPECT_TRUE(token.userId.empty());
    EXPECT_EQ(token.authToken, "device-token");
}

// Even a 401 from auth/logout ends in success, with the user dropped and the device signed in
// again.
TEST_F(AuthSequence, LogoutThatTheServiceRejectsStillDropsTheUserToken)
{
    signedInDevice(token);
    signedInUser(token, "expired-user-token");
    server.answer("/api/v1/auth/logout", {401, ""});

    LogoutUserTask task;
    runTask(task, token, option, recorder);
    EXPECT_EQ(recorder.outcome(), kSuccess);
    EXPECT_EQ(apiPaths(server), (Paths{"auth/logout", "auth/device", "device/update"}));
    EXPECT_EQ(token.authToken, "device-token");
    EXPECT_TRUE(token.userPassword.empty());
}

// Another task authenticating (a service that does not answer keeps it retrying with the lock held)
// must not make this task's cancel wait for it: a program closing cancels and waits for its tasks.
TEST_F(AuthSequence, CancelWhileAnotherTaskHoldsTheCredentialLockEndsAtOnce)
{
    // "Another task" holds the lock for three seconds at most, so a cancel that waits for it fails
    // this test instead of hanging it.
    std::promise<void> locked, release;
    // Holds the record's lock until released, or for three seconds at most.
    std::thread other([&] {
        std::lock_guard<std::timed_mutex> hold(token.lock);
        locked.set_value();
        release.get_future().wait_for(std::chrono::seconds(3));
    });
    locked.get_future().wait();
    CloseNearbyTask task;
    useTestApiKey();
    task.setAuthTokenValue(&token);
    task.setOptionValues(&option);
    recorder.attach(task);
    task.start();
    // Gives the task time to reach the lock before it is cancelled.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto begin = std::chrono::steady_clock::now();
    task.cancel();
    task.wait();
    const auto took = std::chrono::steady_clock::now() - begin;
    release.set_value();
    other.join();
    // Cancel and wait must finish within a second, report a cancelled finish and leave no request
    // sent.
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    EXPECT_EQ(recorder.outcome(), (EventList{kFinishedCancel}));
    EXPECT_TRUE(server.requests().empty());
}
