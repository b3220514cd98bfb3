/*
 * Exercises the background services that keep the client connected: the start-up device update
 * (AuthUpdater), the sign-in watcher (LogInChecker), the user's device list (MyDevListManager),
 * the nearby announcement (NearbyPublisher), and the main window that starts and stops them. Each
 * test builds a TaskSandbox and, when it needs a server, a ServiceRunner whose apiUrl() is written
 * into GlobalConfig before the singleton under test is initialised. The singletons read that URL
 * and the stored account from GlobalConfig, and init()/cleanup() reset the process-wide retry
 * count and destroy the singletons around every test so no timer or counter leaks between them.
 */
#include <QElapsedTimer>
#include <QtTest>

#include "core/authupdater.h"
#include "core/loginchecker.h"
#include "core/mydevlistmanager.h"
#include "core/nearbypublisher.h"
#include "core/passwordencoder.h"
#include "core/recptkeylistener.h"
#include "ui/receive/recvfolderchecker.h"
#include "core/safeappcloser.h"
#include "core/updatechecker.h"
#include "servicerunner.h"
#include "eventwords.h"
#include "suites.h"
#include "task/paramreguser.h"
#include "task/tasklogin.h"
#include "taskreceiver.h"
#include "tasktestutil.h"
#include "ui/shell/mainwidget.h"
#include "ui/toast/toastmanager.h"
#include "ui/shell/traycreator.h"

namespace {

// Timeout in milliseconds for every asynchronous wait on a task or a server round trip.
const int kWait = 30000;

QString unreachableApi() { return QString("http://127.0.0.1:%1/api/v1/").arg(freeLoopbackPort()); }

// Counts the queued sign-in tasks; qobject_cast yields null for every other task type, so those
// are skipped.
int signInTasks()
{
    int n = 0;
    for (TaskBase* task : TaskManager::instance()->tasks())
        if (qobject_cast<TaskLogIn*>(task))
            ++n;
    return n;
}

// Writes the account into GlobalConfig, where the sign-in watcher picks it up;
// tenSignInAttemptsWhenUnreachable shows the same id and password reaching the task's parameters.
void storeAccount(const QString& userId, const QString& password)
{
    GlobalConfig::instance()->setUserID(userId);
    GlobalConfig::instance()->setUserPassword(password);
}

}  // namespace

// The start-up device update, the sign-in retries, the user's device list and the nearby
// announcement, against the real service (or none at all).
class TestSignInState : public QObject {
    Q_OBJECT

private slots:
    // The retry count outlives the checker instance, as the second init() in
    // tenSignInAttemptsWhenUnreachable shows, so without this reset one test's used-up attempts
    // would leave the next test none.
    void init() { LogInChecker::resetRetryCount(); }
    // Runs after each test function and tears down the four singletons the sign-in tests use; the
    // main-window test destroys the extra ones it creates itself.
    void cleanup()
    {
        LogInChecker::cleanUp();
        NearbyPublisher::cleanUp();
        AuthUpdater::cleanUp();
        MyDevListManager::cleanUp();
    }

    // The first run, against a live service, must succeed, emit signalFinished once and send one
    // device/update request. The second run, against no service, ends in FINISHED_ERROR while the
    // spy still counts one, so only success is signalled.
    void deviceUpdateSignalsOnlySuccess()
    {
        TaskSandbox box;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        QSignalSpy finished(AuthUpdater::instance(), &AuthUpdater::signalFinished);
        QVERIFY(AuthUpdater::instance()->init());
        QVERIFY(finished.wait(kWait));
        QCOMPARE(AuthUpdater::instance()->lastCode(), int(Ostrel::BaseTask::FINISHED_SUCCESS));
        QTRY_COMPARE_WITH_TIMEOUT(service.requestCount("/api/v1/device/update"), 1, 5000);

        GlobalConfig::instance()->setAPIUrl(unreachableApi());
        QVERIFY(AuthUpdater::instance()->init());
        // init() clears lastCode to 0 at once; the error code arrives only when the task ends.
        QCOMPARE(AuthUpdater::instance()->lastCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(AuthUpdater::instance()->lastCode(), int(Ostrel::BaseTask::FINISHED_ERROR), kWait);
        QCOMPARE(finished.count(), 1);
    }

    // With a stored account and no service, exactly ten sign-ins are tried, then the checks stop
    // for the life of the process.
    void tenSignInAttemptsWhenUnreachable()
    {
        TaskSandbox box;
        GlobalConfig::instance()->setAPIUrl(unreachableApi());
        storeAccount("dana", "s3cret");
        LogInChecker* checker = LogInChecker::instance();
        // The timer drives the checks here; the test does not call check() and only waits for the
        // timer to stop.
        checker->init(20);
        QTRY_VERIFY_WITH_TIMEOUT(!checker->isTimerActive(), kWait);
        QCOMPARE(checker->attempts(), 10);
        QCOMPARE(signInTasks(), 10);
        // static_cast assumes a TaskLogIn always carries a ParamLogIn.
        auto* task = qobject_cast<TaskLogIn*>(TaskManager::instance()->tasks().first());
        const auto* param = static_cast<const ParamLogIn*>(task->getParam());
        QCOMPARE(param->getUserID(), QString("dana"));
        QCOMPARE(param->getPassword(), QString("s3cret"));

        // Started again, the watcher has no attempts left.
        checker->init(20);
        QTRY_VERIFY_WITH_TIMEOUT(!checker->isTimerActive(), kWait);
        QCOMPARE(checker->attempts(), 10);
        QCOMPARE(signInTasks(), 10);
    }

    // The checks end at the first one that finds the user signed in, or no stored account.
    void checksStopOnceSignedIn()
    {
        TaskSandbox box;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        TaskReceiver registered;
        // The account has to exist on the service first, or the later sign-in could not succeed.
        TaskManager::instance()->runTask(ParamRegUser("erin01", "pw-erin-01"), &registered);
        QTRY_VERIFY_WITH_TIMEOUT(registered.finished(), kWait);
        storeAccount("erin01", "pw-erin-01");

        LogInChecker* checker = LogInChecker::instance();
        // The test calls check() directly instead of waiting for the timer.
        checker->init(3600000);
        checker->check();
        // An attempt is counted when the sign-in is started, before its reply arrives.
        QCOMPARE(checker->attempts(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(checker->isSignedIn(), kWait);
        // Once signed in, a check stops the timer and starts no new attempt, so the service sees
        // one auth/user request in all.
        checker->check();
        QVERIFY(!checker->isTimerActive());
        QCOMPARE(checker->attempts(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(service.requestCount("/api/v1/auth/user"), 1, 5000);

        // Second case: with a fresh checker, a reset count and no stored user id, the first check
        // stops the timer without trying at all.
        LogInChecker::cleanUp();
        LogInChecker::resetRetryCount();
        GlobalConfig::instance()->removeUserID();
        LogInChecker::instance()->init(3600000);
        LogInChecker::instance()->check();
        QVERIFY(!LogInChecker::instance()->isTimerActive());
        QCOMPARE(LogInChecker::instance()->attempts(), 0);
    }

    // A session manager that takes over the sign-in is asked instead of the task manager.
    void sessionTakesOverSignIn()
    {
        TaskSandbox box;
        storeAccount("fay", "pw");
        QStringList asked;
        bool signedIn = false;
        LogInChecker* checker = LogInChecker::instance();
        // The first lambda answers "signed in?", the second receives the sign-in request; both
        // capture by reference, so setting signedIn later is seen by the next check.
        checker->setSession([&] { return signedIn; },
                            [&](const QString& id, const QString& pw) { asked << id + ":" + pw; });
        checker->init(3600000);
        checker->check();
        checker->check();
        signedIn = true;
        checker->check();
        // The two checks made while signed out each asked the session; the third found the user
        // signed in and stopped.
        QCOMPARE(asked, QStringList({"fay:pw", "fay:pw"}));
        QVERIFY(!checker->isTimerActive());
        QCOMPARE(signInTasks(), 0);
    }

    // Works without a sandbox or service. An empty id is never contained, feeding the manager its
    // own list leaves two entries, and clear() removes them.
    void myDeviceList()
    {
        MyDevListManager* mine = MyDevListManager::instance();
        QVERIFY(!mine->isContain("a"));
        DevInfoMyList list;
        list.add(DevInfoMy("a", "Desk", "Ann", "linux"));
        list.add(DevInfoMy("b", "Phone", "Ann", "android"));
        mine->update(list);
        QVERIFY(mine->isContain("a"));
        QVERIFY(mine->isContain("b"));
        QVERIFY(!mine->isContain("c"));
        QVERIFY(!mine->isContain(""));
        mine->update(mine->list());
        QCOMPARE(mine->list().count(), 2);
        mine->clear();
        QVERIFY(!mine->isContain("a"));
    }

    // The service's interval drives the next publish; 0 ends the cycle; a failure keeps the
    // interval it had.
    void publishCycle_data()
    {
        // ttl is passed to the service as --nearby-ttl; publishes is the least number of publish
        // requests expected. With "1" at least three arrive; with "0" the cycle stops after one.
        QTest::addColumn<QString>("ttl");
        QTest::addColumn<int>("publishes");
        QTest::newRow("interval 1 s") << "1" << 3;
        QTest::newRow("interval 0 ends it") << "0" << 1;
    }
    void publishCycle()
    {
        QFETCH(QString, ttl);
        QFETCH(int, publishes);
        TaskSandbox box;
        ServiceRunner service;
        QVERIFY(service.start({"--nearby-ttl", ttl}));
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        NearbyPublisher* publisher = NearbyPublisher::instance();
        publisher->setSecondMs(50);
        QVERIFY(!publisher->isRunning());
        publisher->init();
        QVERIFY(publisher->isRunning());
        // At least, not exactly: with an interval of 1 more publishes may land while the wait
        // polls.
        QTRY_VERIFY_WITH_TIMEOUT(service.requestCount("/api/v1/device/nearby/publish") >= publishes, kWait);
        // With ttl 0 the interval drops to 0, and 300 ms later no timer is armed, so exactly one
        // publish reached the service.
        if (ttl == "0") {
            QTRY_COMPARE_WITH_TIMEOUT(publisher->interval(), 0, kWait);
            QTest::qWait(300);
            QVERIFY(!publisher->isTimerArmed());
        }
        QCOMPARE(publisher->publishCount() >= publishes, true);
        if (ttl == "0")
            QCOMPARE(service.requestCount("/api/v1/device/nearby/publish"), 1);
    }

    // Against no service, the first publish fails, the timer is re-armed and the interval stays
    // kFirstInterval after that single publish.
    void failedPublishKeepsInterval()
    {
        TaskSandbox box;
        GlobalConfig::instance()->setAPIUrl(unreachableApi());
        NearbyPublisher* publisher = NearbyPublisher::instance();
        publisher->init();
        QTRY_VERIFY_WITH_TIMEOUT(publisher->isTimerArmed(), kWait);
        QCOMPARE(publisher->interval(), NearbyPublisher::kFirstInterval);
        QCOMPARE(publisher->publishCount(), 1);
    }

    // Switching the setting off sends one close request and waits for it; on again publishes at
    // once with a fresh publisher.
    void switchingDiscoverableOffClosesOnce()
    {
        TaskSandbox box;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        // Switching on starts publishing; after the default service replies, the timer is armed
        // with the interval 600.
        NearbyPublisher::setDiscoverable(true);
        QTRY_VERIFY_WITH_TIMEOUT(NearbyPublisher::instance()->isTimerArmed(), kWait);
        QCOMPARE(NearbyPublisher::instance()->interval(), 600);

        // The first switch-off sends one close request; the second sends none, and the 200 ms
        // pause gives a stray request time to show.
        NearbyPublisher::setDiscoverable(false);
        QTRY_COMPARE_WITH_TIMEOUT(service.requestCount("/api/v1/device/nearby/close"), 1, 5000);
        NearbyPublisher::setDiscoverable(false);
        QTest::qWait(200);
        QCOMPARE(service.requestCount("/api/v1/device/nearby/close"), 1);

        // Switching on again starts at once with publishCount back at 1, and a second publish
        // reaches the service.
        NearbyPublisher::setDiscoverable(true);
        QVERIFY(NearbyPublisher::instance()->isRunning());
        QCOMPARE(NearbyPublisher::instance()->publishCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(service.requestCount("/api/v1/device/nearby/publish"), 2, kWait);
    }
    // The main window starts the listener, the announcement (when allowed) and the sign-in
    // watcher, takes the pop-ups, and stops it all promptly when it goes, service or not.
    void mainWindowRunsTheServices_data()
    {
        QTest::addColumn<bool>("discoverable");
        QTest::newRow("discoverable") << true;
        QTest::newRow("not discoverable") << false;
    }
    void mainWindowRunsTheServices()
    {
        QFETCH(bool, discoverable);
        TaskSandbox box;
        // Both the API and the push server are unreachable, so shutdown is measured while requests
        // are still failing or pending.
        GlobalConfig::instance()->setAPIUrl(unreachableApi());
        GlobalConfig::instance()->setPushUrl(unreachableApi());
        GlobalConfig::instance()->setDeskDiscoverableFlag(discoverable);
        // Creating the window starts the key listener and the sign-in timer, and starts the nearby
        // publisher only when the discoverable flag is set.
        MainWidget* main = MainWidget::instance();
        QVERIFY(RecptKeyListener::instance()->currentTask());
        QVERIFY(RecptKeyListener::instance()->isTimerActive());
        QCOMPARE(NearbyPublisher::instance()->isRunning(), discoverable);
        QVERIFY(LogInChecker::instance()->isTimerActive());

        const QDateTime now = QDateTime::currentDateTime();
        // One notification handed to the window yields exactly one toast in ToastManager.
        main->showToast(NotificationContain(
            7, RecptKeyInfo("123456", "Ann", "dev-a", now, now.addSecs(600), 2, 2048, "hi", QByteArray()), now));
        QCOMPARE(ToastManager::instance()->toasts().size(), 1);

        // Times MainWidget::cleanUp to show that stopping the services does not wait on the
        // unreachable servers.
        QElapsedTimer clock;
        clock.start();
        MainWidget::cleanUp();
        // The listener's cancel (about a second) and the nearby close request (capped at 1.5 s)
        // take their turns; waiting out a long poll or the engine's three attempts would take tens
        // of seconds. The margin is for a machine busy with other tests.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // After the window is gone the listener has no task, the publisher is stopped and the
        // sign-in timer is off.
        QVERIFY(!RecptKeyListener::instance()->currentTask());
        QVERIFY(!NearbyPublisher::instance()->isRunning());
        QVERIFY(!LogInChecker::instance()->isTimerActive());

        // These singletons are created along with the window and are not among the four that
        // cleanup() destroys, so they are torn down here.
        RecptKeyListener::cleanUp();
        ToastManager::cleanUp();
        TrayCreator::cleanUp();
        SafeAppCloser::cleanUp();
        UpdateChecker::cleanUp();
        RecvFolderChecker::cleanUp();
    }
};

// Returns QTest::qExec's result, the number of failed test functions.
int runSignInStateTests(int argc, char** argv)
{
    TestSignInState t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_signinstate.moc"
