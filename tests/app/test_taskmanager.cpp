/*
 * Checks how TaskManager builds, runs, lists and cleans up task wrappers, partly against a live
 * service started through ServiceRunner. A parameter record goes to createTask, which the tests
 * show returns an unstarted wrapper that is not listed, or to runTask, after which the wrapper
 * runs and is counted. Results reach a TaskReceiver as words from finishWord and errorWord, along
 * with how many signals came off the GUI thread. The account flow runs in a fixed order (register,
 * wrong and right login, device list, device lookup, logout, refused list), and each step depends
 * on the token state that the step before it left.
 */
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtTest>

#include "core/passwordencoder.h"
#include "ostrel/AuthTokenValue.h"
#include "ostrel/GetDeviceListTask.h"
#include "ostrel/LoginUserTask.h"
#include "servicerunner.h"
#include "eventwords.h"
#include "suites.h"
#include "task/paramlogin.h"
#include "task/paramlogout.h"
#include "task/parammydevlist.h"
#include "task/paramclosenearby.h"
#include "task/parampublishnearby.h"
#include "task/paramqueryfriend.h"
#include "task/paramreguser.h"
#include "task/repeaterbase.h"
#include "task/taskpublishnearby.h"
#include "taskreceiver.h"
#include "tasktestutil.h"

namespace {

// A record type the manager has no task for; clone makes copies of it.
class ParamUnknown : public ParamBase {
public:
    ParamBase* clone() const override { return new ParamUnknown(*this); }
};

// Runs one record through the manager and waits for the receiver's finish.
TaskBase* runAndWait(const ParamBase& param, TaskReceiver& receiver, int finishes = 1)
{
    // runTask may give null, in which case there is nothing to wait for.
    TaskBase* task = TaskManager::instance()->runTask(param, &receiver);
    if (task)
        (void)QTest::qWaitFor([&] { return receiver.finishCount() >= finishes; }, 20000);
    return task;
}

}  // namespace

class TestTaskManager : public QObject {
    Q_OBJECT

private slots:
    void unknownRecordStartsNothing()
    {
        TaskSandbox sandbox;
        TaskReceiver receiver;
        // Both createTask and runTask give null for an unknown record, and nothing is listed.
        QVERIFY(!TaskManager::instance()->createTask(ParamUnknown(), &receiver));
        QVERIFY(!TaskManager::instance()->runTask(ParamUnknown(), &receiver));
        QCOMPARE(TaskManager::instance()->taskCount(), 0);
    }

    void createTaskPicksWrapperAndKeepsACopy()
    {
        TaskSandbox sandbox;
        TaskReceiver receiver;
        std::unique_ptr<ParamLogIn> param(new ParamLogIn("bob", "pw"));
        // The caller owns this wrapper: it is unstarted, not counted by the manager and has no
        // engine task yet.
        std::unique_ptr<TaskBase> task(TaskManager::instance()->createTask(*param, &receiver));
        QVERIFY(task);
        QCOMPARE(TaskManager::instance()->taskCount(), 0);
        QVERIFY(!task->getOstrelTask());
        QVERIFY(!task->isRunning());
        // Deleting the caller's record before reading the wrapper's shows that the wrapper keeps
        // its own copy.
        param.reset();
        const auto* copy = dynamic_cast<const ParamLogIn*>(task->getParam());
        QVERIFY(copy);
        QCOMPARE(copy->getUserID(), QString("bob"));
        QCOMPARE(copy->getPassword(), QString("pw"));
    }

    // A fresh installation registers its device with the first task, signs a user up and in,
    // lists the user's devices and looks devices up, all against the real service.
    void accountFlowAgainstService()
    {
        TaskSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        GlobalConfig::instance()->setPushUrl(service.pushUrl());
        GlobalConfig::instance()->setProfile(QString::fromUtf8("Zoë's desk"));
        // A fresh sandbox has no device id; the registration below issues one.
        QVERIFY(AuthToken::instance()->getToken()->deviceId.empty());

        {
            TaskReceiver receiver;
            TaskBase* task = runAndWait(ParamRegUser("carol01", "secret-one-1"), receiver);
            QVERIFY(task);
            QCOMPARE(receiver.events, QStringList({finishWord(Ostrel::BaseTask::FINISHED_SUCCESS)}));
            // 0 means every relayed signal arrived on the GUI thread.
            QCOMPARE(receiver.offGuiThread, 0);
            QVERIFY(dynamic_cast<Ostrel::AuthBaseTask*>(task->getOstrelTask()));
        }
        // The issued device id and password are in the settings file (the password encoded).
        const Ostrel::AuthTokenValue* token = AuthToken::instance()->getToken();
        QVERIFY(!token->deviceId.empty());
        // Retried until the stored id matches the token's device id.
        QTRY_COMPARE(sandbox.stored("DEVID").toString(), QString::fromStdString(token->deviceId));
        const QString storedPassword = sandbox.stored("DEVPASSWORD").toString();
        QVERIFY(!storedPassword.isEmpty());
        // The stored password differs from the plain one yet decodes back to it.
        QVERIFY(storedPassword != QString::fromStdString(token->devicePassword));
        QCOMPARE(PasswordEncoder::instance()->decode(storedPassword), QString::fromStdString(token->devicePassword));

        {
            TaskReceiver receiver;
            // A wrong password gives the authentication error before the failed finish.
            runAndWait(ParamLogIn("carol01", "wrong"), receiver);
            QCOMPARE(receiver.events, QStringList({errorWord(Ostrel::AuthBaseTask::ERROR_SERVER_AUTHENTICATION),
                                                   finishWord(Ostrel::BaseTask::FINISHED_ERROR)}));
            QCOMPARE(receiver.offGuiThread, 0);
        }
        {
            TaskReceiver receiver;
            TaskBase* task = runAndWait(ParamLogIn("carol01", "secret-one-1"), receiver);
            QVERIFY(dynamic_cast<Ostrel::LoginUserTask*>(task->getOstrelTask()));
            QCOMPARE(receiver.events, QStringList({finishWord(Ostrel::BaseTask::FINISHED_SUCCESS)}));
            QCOMPARE(token->userId, std::string("carol01"));
        }
        {
            // The list goes out before the finish; the repeater's finish is connected by hand here,
            // as the device-list repeater relays the list alone.
            TaskReceiver receiver;
            TaskBase* task = TaskManager::instance()->createTask(ParamMyDevList(), &receiver);
            QVERIFY(task);
            QObject::connect(task->getRepeater(), &RepeaterBase::sendSigFinish, &receiver,
                             &TaskReceiver::recvSigFinish);
            // The finish was connected before start, so no finish can arrive before its connection
            // exists.
            task->start();
            TaskManager::instance()->addTask(task);
            QTRY_VERIFY_WITH_TIMEOUT(receiver.finished(), 20000);
            // One device, the one registered above.
            QCOMPARE(receiver.events, QStringList({"devlist 1", finishWord(Ostrel::BaseTask::FINISHED_SUCCESS)}));
            QCOMPARE(receiver.offGuiThread, 0);
            const DevInfoMy mine = receiver.myList.getAt(0);
            QCOMPARE(mine.getDeviceID(), QString::fromStdString(token->deviceId));
            QCOMPARE(mine.getProfileName(), QString::fromUtf8("Zoë's desk"));
            QCOMPARE(receiver.myList.getDevInfo(mine.getDeviceID()).getDeviceID(), mine.getDeviceID());
            // An unknown id gives a device info with every field empty.
            const DevInfoMy none = receiver.myList.getDevInfo("no-such-device");
            QVERIFY(none.getDeviceID().isEmpty() && none.getDeviceName().isEmpty() && none.getProfileName().isEmpty() &&
                    none.getOSType().isEmpty());
        }

        const QString own = QString::fromStdString(token->deviceId);
        struct Case {
            QStringList ids;
            int found;
            QStringList removed;
        };
        // Each case gives ids to look up, how many are found and which come back as removed; ids
        // the service does not know are expected in the remove list.
        const QList<Case> cases = {
            {{own, "gone-1", "gone-2"}, 1, {"gone-1", "gone-2"}},
            {{own}, 1, {}},
        };
        for (const Case& c : cases) {
            // The query-friend list follows the finish.
            TaskReceiver receiver;
            TaskBase* task = TaskManager::instance()->createTask(ParamQueryFriend(c.ids), &receiver);
            QObject::connect(task->getRepeater(), &RepeaterBase::sendSigFinish, &receiver,
                             &TaskReceiver::recvSigFinish);
            task->start();
            TaskManager::instance()->addTask(task);
            // Two events are awaited, because the lookup result follows the finish.
            QTRY_VERIFY_WITH_TIMEOUT(receiver.events.size() >= 2, 20000);
            QCOMPARE(receiver.events,
                     QStringList({finishWord(Ostrel::BaseTask::FINISHED_SUCCESS), QString("query %1").arg(c.found)}));
            QCOMPARE(receiver.queryList.getAt(0).getDeviceID(), own);
            QCOMPARE(receiver.queryList.getRemoveList(), c.removed);
        }

        {
            // The application quits right after the sign-out was asked for: the clean-up lets the
            // request reach the service instead of cancelling it.
            const QByteArray userToken = QByteArray::fromStdString(token->authToken);
            QVERIFY(!userToken.isEmpty());
            TaskReceiver receiver;
            QVERIFY(TaskManager::instance()->runTask(ParamLogOut(), &receiver));
            // cleanUp runs right after runTask, with no event loop turn between them, as when the
            // application quits.
            TaskManager::cleanUp();
            // The local user id is already cleared when cleanUp returns.
            QVERIFY(token->userId.empty());
            // The service heard of it: the user's token no longer opens the user's device list.
            QNetworkAccessManager network;
            QNetworkRequest ask(QUrl(service.apiUrl() + "user/device/list"));
            ask.setRawHeader("Content-Type", "application/json");
            ask.setRawHeader("Ostrel-Key", Ostrel::BaseTask::apiKey().c_str());
            ask.setRawHeader("Authorization", "Bearer " + userToken);
            QNetworkReply* reply = network.post(ask, QByteArray("{}"));
            QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
            // A 401 for the old token shows that the logout reached the service.
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
            reply->deleteLater();
        }
        {
            // Signed out, the device list is refused: error then failure, and no list.
            TaskReceiver receiver;
            TaskBase* task = TaskManager::instance()->createTask(ParamMyDevList(), &receiver);
            QObject::connect(task->getRepeater(), &RepeaterBase::sendSigFinish, &receiver,
                             &TaskReceiver::recvSigFinish);
            QObject::connect(task->getRepeater(), &RepeaterBase::sendSigError, &receiver, &TaskReceiver::recvSigError);
            task->start();
            TaskManager::instance()->addTask(task);
            QTRY_VERIFY_WITH_TIMEOUT(receiver.finished(), 20000);
            // Without a login the service refuses, giving the login-required error and then a
            // failed finish.
            QCOMPARE(receiver.events, QStringList({errorWord(Ostrel::AuthBaseTask::ERROR_REQUIRED_LOGIN),
                                                   finishWord(Ostrel::BaseTask::FINISHED_ERROR)}));
        }
    }

    // Finished wrappers stay listed until clean-up, which then does not block on them.
    void finishedTasksStayListedUntilCleanUp()
    {
        TaskSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        TaskReceiver receiver;
        // Each round runs one publish and one close.
        const int kRounds = 3;
        QList<TaskPublishNearby*> publishers;
        for (int i = 0; i < kRounds; ++i) {
            auto* publisher =
                dynamic_cast<TaskPublishNearby*>(TaskManager::instance()->runTask(ParamPublishNearby(), &receiver));
            QVERIFY(publisher);
            publishers.append(publisher);
            // The target 2*i+1, that is 1, 3 and 5, counts the publish finishes together with the
            // "finish close" entries appended by hand in earlier rounds.
            QTRY_VERIFY_WITH_TIMEOUT(receiver.finishCount() == 2 * i + 1, 20000);
            QVERIFY(TaskManager::instance()->runTask(ParamCloseNearby(), &receiver));
            // The close wrapper relays nothing; wait for its engine task instead.
            QTRY_VERIFY_WITH_TIMEOUT(!TaskManager::instance()->tasks().last()->isRunning(), 20000);
            receiver.events.append("finish close");
        }
        QCOMPARE(receiver.events.filter(finishWord(Ostrel::BaseTask::FINISHED_SUCCESS)).size(), kRounds);
        // Both wrappers of every round are still listed: 2 * 3 = 6.
        QCOMPARE(TaskManager::instance()->taskCount(), 2 * kRounds);
        for (TaskPublishNearby* publisher : publishers)
            QCOMPARE(publisher->getTimeOut(), 600);
        QElapsedTimer clock;
        clock.start();
        TaskManager::cleanUp();
        // cleanUp must return within two seconds and leave the list empty.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(TaskManager::instance()->taskCount(), 0);
    }
};

// Runs every slot of TestTaskManager with the given arguments and returns QTest's count of failed
// tests.
int runTaskManagerTests(int argc, char** argv)
{
    TestTaskManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_taskmanager.moc"
