/*
 * Runs the client's tasks against a real service process through TaskTest's runTask and
 * EventRecorder, checking each task's event outcome, the credential record it leaves behind and
 * the value it exposes under index 256. A Client pairs one AuthTokenValue with options pointing at
 * the service, so two Clients act as two devices; signIn runs UpdateDeviceTask first where a test
 * needs the device id up front. CreateKeyProbe makes a key on the service so the push, query,
 * reply and delete tasks have one to act on. Inside each test the order matters: later tasks rely
 * on service state and token fields written by earlier ones.
 */
#include "ostrel/ChangeUserTask.h"
#include "ostrel/CloseNearbyTask.h"
#include "ostrel/DeleteKeyTask.h"
#include "ostrel/GetDeviceListTask.h"
#include "ostrel/JsonUtil.h"
#include "ostrel/LoginUserTask.h"
#include "ostrel/LogoutUserTask.h"
#include "ostrel/PublishNearbyTask.h"
#include "ostrel/PushKeyTask.h"
#include "ostrel/PushListenerTask.h"
#include "ostrel/QueryFriendTask.h"
#include "ostrel/QueryPushKeyTask.h"
#include "ostrel/RegisterUserTask.h"
#include "ostrel/ReplyPushKeyTask.h"
#include "ostrel/SearchNearbyTask.h"
#include "ostrel/StringUtil.h"
#include "ostrel/UnregisterUserTask.h"
#include "ostrel/UpdateDevicePictureTask.h"
#include "ostrel/UpdateDeviceTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TaskTestUtil.h"
#include "support/ServiceProcess.h"

using namespace Ostrel;
using namespace TaskTest;
using TestSupport::ServiceProcess;

namespace {

// Registers a one-file direct key as the device of the token record, so there is something to push.
class CreateKeyProbe : public AuthBaseTask {
public:
    // The key the service returned, left empty when its answer has no key member.
    std::wstring key;

protected:
    // Asks for a direct-mode key describing a single 3-byte file and returns getServerData's
    // result unchanged; the key is read even when the call failed.
    int updateServer() override
    {
        Json::Value request(Json::objectValue);
        request["mode"] = "direct";
        Json::Value file(Json::objectValue);
        file["name"] = "notes.txt";
        file["size"] = Json::UInt64(3);
        request["file"].append(file);
        Json::Value response;
        const int r = getServerData(getApiPath("key/create"), request, response);
        key = getJsonValue(response, "key", L"");
        return r;
    }
    std::string getAnalyticsCategory() override { return "test_create_key"; }
};

// One client of the real service: its own credential record and options.
struct Client {
    // Both URLs come from the running process, so each Client talks to this test's own service.
    explicit Client(const ServiceProcess& service)
    {
        option.api = service.apiUrl();
        option.push = service.pushUrl();
    }
    // Returns the recorder's outcome, the event list the tests compare with kSuccess or with an
    // error list.
    EventList run(BaseTask& task)
    {
        EventRecorder recorder;
        runTask(task, token, option, recorder);
        return recorder.outcome();
    }
    // A failed ASSERT here only leaves signIn, so the calling test carries on after the failure is
    // recorded.
    void signIn()
    {
        UpdateDeviceTask task;
        ASSERT_EQ(run(task), kSuccess);
        ASSERT_FALSE(token.deviceId.empty());
    }
    TestOption option;
    AuthTokenValue token;
};

class ServiceTasks : public ::testing::Test {
protected:
    // Each test stops at once if the service process did not start.
    void SetUp() override { ASSERT_TRUE(service.running()); }
    ServiceProcess service;
};

}  // namespace

TEST_F(ServiceTasks, StaleDeviceIsRegisteredAgain)
{
    Client client(service);
    // A device id and password the service does not know, standing for a record left over from
    // elsewhere.
    client.token.deviceId = "not-a-device";
    client.token.devicePassword = "wrong";
    EventRecorder recorder;
    UpdateDeviceTask task;
    runTask(task, client.token, client.option, recorder);
    EXPECT_EQ(recorder.outcome(), kSuccess);
    // The task must register a new device and then fetch a token, reporting both steps as
    // preparing events.
    EXPECT_TRUE(recorder.has(AuthBaseTask::STATE_PREPARING, AuthBaseTask::PREPARING_UPDATED_DEVICE_ID));
    EXPECT_TRUE(recorder.has(AuthBaseTask::STATE_PREPARING, AuthBaseTask::PREPARING_UPDATED_AUTH_TOKEN));
    EXPECT_NE(client.token.deviceId, "not-a-device");
    EXPECT_FALSE(client.token.authToken.empty());
}

TEST_F(ServiceTasks, AccountLifecycle)
{
    Client client(service);
    {
        RegisterUserTask task("alice01", "secret-one-1", L"Alice");
        EXPECT_EQ(client.run(task), kSuccess);
        // Registering an account does not sign it in: userId stays empty until LoginUserTask.
        EXPECT_TRUE(client.token.userId.empty());
    }
    struct Refusal {
        std::string id;
        std::string password;
        int detail;
    };
    // The rows are an id already registered, a one-character id and a three-digit password; each
    // must produce its error detail followed by the finished-with-error event.
    for (const auto& c : std::vector<Refusal>{{"alice01", "secret-one-1", RegisterUserTask::ERROR_EXIST_USER_ID},
                                              {"a", "secret-one-1", RegisterUserTask::ERROR_INVALID_USER_ID},
                                              {"bob01", "123", RegisterUserTask::ERROR_INVALID_USER_PASSWORD}}) {
        RegisterUserTask task(c.id, c.password, L"");
        EXPECT_EQ(client.run(task), (EventList{errorEvent(c.detail), kFinishedError})) << c.id;
    }
    {
        LoginUserTask task("alice01", "wrong-password");
        EXPECT_EQ(client.run(task),
                  (EventList{errorEvent(Ostrel::AuthBaseTask::ERROR_SERVER_AUTHENTICATION), kFinishedError}));
        EXPECT_TRUE(client.token.userId.empty());
    }
    {
        LoginUserTask task("alice01", "secret-one-1");
        EXPECT_EQ(client.run(task), kSuccess);
        EXPECT_EQ(client.token.userId, "alice01");
    }
    {
        GetDeviceListTask task(false);
        EXPECT_EQ(client.run(task), kSuccess);
        // Index 256 of a device list holds a vector of DeviceInfo; the account has only this
        // client's device.
        const auto devices = boost::any_cast<std::vector<DeviceInfo>>(task.getValue(256));
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0].deviceId, client.token.deviceId);
        EXPECT_EQ(devices[0].profileName, client.option.profileName);
    }
    {
        // The unknown id is dropped from the answer rather than failing the task.
        QueryFriendTask task({client.token.deviceId, "unknown-device"}, false);
        EXPECT_EQ(client.run(task), kSuccess);
        const auto devices = boost::any_cast<std::vector<DeviceInfo>>(task.getValue(256));
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0].deviceId, client.token.deviceId);
    }
    {
        ChangeUserTask task("secret-two-2", L"Alice Two");
        EXPECT_EQ(client.run(task), kSuccess);
        // On success the new password is stored in the token record, which the later login relies
        // on.
        EXPECT_EQ(client.token.userPassword, "secret-two-2");
    }
    {
        LogoutUserTask task;
        EXPECT_EQ(client.run(task), kSuccess);
        EXPECT_TRUE(client.token.userId.empty());
        GetDeviceListTask list(false);
        // After logout the same record can no longer list devices: the task reports that a login
        // is required.
        EXPECT_EQ(client.run(list),
                  (EventList{errorEvent(Ostrel::AuthBaseTask::ERROR_REQUIRED_LOGIN), kFinishedError}));
    }
    {
        // The changed password is the one that works now.
        LoginUserTask task("alice01", "secret-two-2");
        EXPECT_EQ(client.run(task), kSuccess);
        UnregisterUserTask unregister;
        EXPECT_EQ(client.run(unregister), kSuccess);
        EXPECT_TRUE(client.token.userId.empty());
        LoginUserTask again("alice01", "secret-two-2");
        // Unregistering removed the account, so the password that worked just before is now
        // refused.
        EXPECT_EQ(client.run(again),
                  (EventList{errorEvent(Ostrel::AuthBaseTask::ERROR_SERVER_AUTHENTICATION), kFinishedError}));
    }
}

TEST_F(ServiceTasks, DeviceRecordAndPicture)
{
    Client client(service);
    {
        UpdateDeviceTask task;
        EXPECT_EQ(client.run(task), kSuccess);
        // With nothing set on the device record the task's value is an empty string.
        EXPECT_EQ(boost::any_cast<std::string>(task.getValue(256)), "");
    }
    const std::vector<unsigned char> picture = {0xFF, 0xD8, 0xFF, 0xE0, 'j', 'p', 'g', 0xFF, 0xD9};
    {
        UpdateDevicePictureTask task(picture);
        EXPECT_EQ(client.run(task), kSuccess);
    }
    {
        // true asks for pictures as well, so the stored bytes come back in the device record.
        QueryFriendTask task({client.token.deviceId}, true);
        EXPECT_EQ(client.run(task), kSuccess);
        const auto devices = boost::any_cast<std::vector<DeviceInfo>>(task.getValue(256));
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_FALSE(devices[0].profileUrl.empty());
        // The picture bytes come back exactly as uploaded.
        EXPECT_EQ(devices[0].picture, picture);
    }
}

TEST_F(ServiceTasks, DeleteKey)
{
    Client client(service);
    CreateKeyProbe create;
    ASSERT_EQ(client.run(create), kSuccess);
    ASSERT_FALSE(create.key.empty());
    DeleteKeyTask remove(create.key);
    EXPECT_EQ(client.run(remove), kSuccess);
    DeleteKeyTask again(create.key);
    // Deleting the same key a second time reports that it no longer exists.
    EXPECT_EQ(client.run(again), (EventList{errorEvent(Ostrel::DeleteKeyTask::ERROR_NO_EXIST_KEY), kFinishedError}));
}

TEST_F(ServiceTasks, NearbyPublishSearchAndClose)
{
    Client shown(service);
    Client looking(service);
    // Only the searching client signs in beforehand; the shown client's first task is the publish
    // itself.
    looking.signIn();
    {
        PublishNearbyTask task;
        EXPECT_EQ(shown.run(task), kSuccess);
        EXPECT_EQ(boost::any_cast<int>(task.getValue(256)), 600);
    }
    // Returns the device ids found, in order; prefer is passed through to SearchNearbyTask.
    auto search = [&](std::vector<std::string> prefer) {
        SearchNearbyTask task(prefer, false);
        EXPECT_EQ(looking.run(task), kSuccess);
        std::vector<std::string> ids;
        for (const auto& d : boost::any_cast<std::vector<DeviceInfo>>(task.getValue(256)))
            ids.push_back(d.deviceId);
        return ids;
    };
    EXPECT_EQ(search({}), std::vector<std::string>{shown.token.deviceId});
    EXPECT_EQ(search({shown.token.deviceId}), std::vector<std::string>{shown.token.deviceId});
    {
        CloseNearbyTask task;
        EXPECT_EQ(shown.run(task), kSuccess);
    }
    // After CloseNearbyTask the device is no longer found.
    EXPECT_TRUE(search({}).empty());
}

TEST_F(ServiceTasks, PushedKeyWakesTheListenerAndCancelEndsItsWait)
{
    Client sender(service);
    Client receiver(service);
    receiver.signIn();
    CreateKeyProbe create;
    ASSERT_EQ(sender.run(create), kSuccess);

    PushListenerTask listener(true);
    std::mutex mutex;
    std::vector<std::pair<int, std::wstring>> notifications;
    EventRecorder recorder;
    // The listener is set up by hand rather than through runTask so that start can run it in the
    // background; the test key has to be in place before that.
    useTestApiKey();
    listener.setAuthTokenValue(&receiver.token);
    listener.setOptionValues(&receiver.option);
    // State 100 carries the received key as a wide string.
    listener.setCallback([&](int state, int detail, const void* data) {
        // Recorded after the payload is stored: the test reads the list as soon as the recorder sees the event.
        if (state == 100) {
            std::lock_guard<std::mutex> lock(mutex);
            notifications.emplace_back(detail, *static_cast<const std::wstring*>(data));
        }
        recorder.add(state, detail);
    });
    listener.start();
    // Push only once the listener is parked in its long poll, so the push is what wakes it: the service
    // logs a request when it is answered, so the first fetch shows and the wait follows at once.
    bool fetched = false;
    // Polls the service log every 20 ms, 250 times, about 5 seconds, for the listener's first
    // fetch.
    for (int i = 0; i < 250 && !fetched; ++i) {
        fetched = service.log().find("push/v1/get") != std::string::npos;
        if (!fetched)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fetched) << service.log();
    // Gives the listener time to go from its first fetch into the wait the push must break.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    PushKeyTask push(create.key, receiver.token.deviceId, L"for you", "");
    EXPECT_EQ(sender.run(push), kSuccess);
    // The realtime notification must arrive within 5000 ms of the push.
    EXPECT_TRUE(recorder.waitFor(PushListenerTask::NOTIFICATION_RECEIVE_KEY_REALTIME, 5000));
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(notifications.size(), 1u);
        EXPECT_EQ(notifications[0].second, create.key);
    }

    QueryPushKeyTask query(create.key);
    EXPECT_EQ(receiver.run(query), kSuccess);
    const auto info = boost::any_cast<QueryPushKeyTask::KeyInfo>(query.getValue(256));
    EXPECT_EQ(info.key, create.key);
    EXPECT_EQ(info.deviceId, sender.token.deviceId);
    EXPECT_EQ(info.fileNumber, 1);
    // The probe described one file of 3 bytes, and the query reports exactly those figures.
    EXPECT_EQ(info.fileSize, 3u);
    EXPECT_EQ(info.comment, L"for you");
    ReplyPushKeyTask reply(create.key, true);
    EXPECT_EQ(receiver.run(reply), kSuccess);

    // The listener is back in a wait; cancelling it must not take the rest of the poll.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto begin = std::chrono::steady_clock::now();
    listener.cancel();
    listener.wait();
    // Cancel must end the listener within 1000 ms, long before the poll would run out.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));
    // The recorder's outcome is only the cancel finish, with no error event.
    EXPECT_EQ(recorder.outcome(), (EventList{kFinishedCancel}));
}

TEST_F(ServiceTasks, OfflineDeviceGetsThePushOnItsFirstFetch)
{
    Client sender(service);
    Client receiver(service);
    receiver.signIn();
    CreateKeyProbe create;
    ASSERT_EQ(sender.run(create), kSuccess);
    // The key is pushed before the receiver listens at all, so it has to be waiting on the
    // service.
    PushKeyTask push(create.key, receiver.token.deviceId, L"", "");
    ASSERT_EQ(sender.run(push), kSuccess);

    // With false the listener is run to completion through runTask; the stored key comes as an
    // ordinary notification, not a realtime one.
    PushListenerTask listener(false);
    EventRecorder recorder;
    runTask(listener, receiver.token, receiver.option, recorder);
    EXPECT_TRUE(recorder.has(PushListenerTask::STATE_NOTIFICATION, PushListenerTask::NOTIFICATION_RECEIVE_KEY));
    EXPECT_FALSE(
        recorder.has(PushListenerTask::STATE_NOTIFICATION, PushListenerTask::NOTIFICATION_RECEIVE_KEY_REALTIME));
    EXPECT_EQ(recorder.outcome(), kSuccess);

    QueryPushKeyTask unknown(L"000000x");
    // Querying a key the service does not hold ends with the no-exist-key error.
    EXPECT_EQ(receiver.run(unknown),
              (EventList{errorEvent(Ostrel::QueryPushKeyTask::ERROR_NO_EXIST_KEY), kFinishedError}));
}
