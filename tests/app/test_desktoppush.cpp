/*
 * An end-to-end Qt test runs this program's main window against a local service alongside a
 * second, window-less desktop signed in to the same account, and checks that pushes go both ways.
 * The second desktop is a push listener task; a PushPeer built on its token downloads, uploads and
 * pushes for it. The test first registers the account and brings the main window up until it is
 * signed in and listening. It then waits for the second desktop to show as a pushable device,
 * pushes two files to it, and has it push a file back that must land in the receive folder.
 * Singletons are cleaned up at the end of the test method.
 */
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>

#include "cardtestutil.h"
#include "core/recptkeylistener.h"
#include "ui/receive/recvfolderchecker.h"
#include "core/safeappcloser.h"
#include "core/updatechecker.h"
#include "flowsandbox.h"
#include "modalhelper.h"
#include "ostrel/HttpServer.h"
#include "ostrel/PushListenerTask.h"
#include "pushpeer.h"
#include "sandbox.h"
#include "servicerunner.h"
#include "suites.h"
#include "task/paramreguser.h"
#include "task/transfilemaker.h"
#include "taskreceiver.h"
#include "ui/account/loginoutmanager.h"
#include "ui/shell/mainwidget.h"
#include "ui/home/masterdevitem.h"
#include "ui/home/masterwidget.h"
#include "ui/receive/receiveinvoker.h"
#include "ui/send/sender.h"
#include "ui/send/sendinvoker.h"
#include "ui/room/slavedevview.h"
#include "ui/shell/slavewidget.h"
#include "ui/toast/toastmanager.h"
#include "ui/shell/traycreator.h"

namespace {

// Thirty seconds, the limit for every wait on the service, the listener or the window.
const int kWait = 30000;
// Both desktops sign in with this one account, which the test registers on the fresh service
// first.
const char* const kAccount = "two.desks@example.com";
const char* const kPassword = "correct horse 42";

// The user's second desktop: its own device, signed in to the same account, listening for pushes
// as a desktop does (a long poll, no mobile push id).
class SecondDesktop {
public:
    // Gives the listener the local service's addresses and a profile name of its own.
    struct Option : Ostrel::PushListenerTask::Option {
        std::string api;
        std::string push;
        std::string getApiServer() override { return api; }
        std::string getPushServer() override { return push; }
        std::string getPushId() override { return std::string(); }
        std::wstring getProfileName() override { return L"Second Desk"; }
    };

    // The listener keeps pointers to option_ and token_, so both must outlive it. The destructor
    // cancels the listener and waits for it before those members go.
    SecondDesktop(const std::string& api, const std::string& push)
    {
        option_.api = api;
        option_.push = push;
        token_.userId = kAccount;
        token_.userPassword = kPassword;
        listener_.reset(new Ostrel::PushListenerTask(true));
        listener_->setAuthTokenValue(&token_);
        listener_->setOptionValues(&option_);
        // Only receive-key notifications are read as carrying a key string in data. The last one
        // seen wins, and the mutex guards it against reads from pushedKey.
        listener_->setCallback([this](int state, int detail, const void* data) {
            if (state == Ostrel::PushListenerTask::STATE_NOTIFICATION && data &&
                (detail == Ostrel::PushListenerTask::NOTIFICATION_RECEIVE_KEY ||
                 detail == Ostrel::PushListenerTask::NOTIFICATION_RECEIVE_KEY_REALTIME)) {
                std::lock_guard<std::mutex> hold(mutex_);
                pushed_ = *static_cast<const std::wstring*>(data);
            }
        });
        listener_->start();
    }
    ~SecondDesktop()
    {
        listener_->cancel();
        listener_->wait();
    }

    // Read from the token the listener was given. The test polls it until it is non-empty before
    // using the id.
    std::string deviceId() const { return token_.deviceId; }
    std::wstring pushedKey() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return pushed_;
    }
    // Its other tasks (receive, send, push) run with the same credentials.
    Ostrel::AuthTokenValue* token() { return &token_; }

private:
    Option option_;
    Ostrel::AuthTokenValue token_;
    std::unique_ptr<Ostrel::PushListenerTask> listener_;
    mutable std::mutex mutex_;
    std::wstring pushed_;
};

}  // namespace

// Two desktops of one account push files to each other: the service counts a listening desktop
// as one that takes pushes, the device list and the room offer the push, and a push from the
// user's other desktop is taken in by itself.
class TestDesktopPush : public QObject {
    Q_OBJECT

    QTemporaryDir src_{QDir::tempPath() + "/trovanti-desktoppush-XXXXXX"};

private slots:
    // The port candidates are narrowed to one free loopback port so the program's HTTP server
    // stays off its default ports; cleanupTestCase restores them. photo.raw is 200 KiB plus 7
    // bytes, so its size is not a round number.
    void initTestCase()
    {
        clearQuitRequest();
        writeFile(src_.filePath("plan.txt"), "from the first desk\n");
        writeFile(src_.filePath("photo.raw"), QByteArray(200 * 1024 + 7, 'p'));
        Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(freeLoopbackPort())});
    }
    void cleanupTestCase()
    {
        Ostrel::HttpServer::setPortCandidates(Ostrel::HttpServer::defaultPorts());
        TransFileMaker::cleanUp();
    }

    void desktopsOfOneAccountPushToEachOther()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir recv;
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        GlobalConfig::instance()->setPushUrl(service.pushUrl());
        GlobalConfig::instance()->setRecvPath(recv.path());
        TaskReceiver registered;
        // The account must exist before either desktop signs in. The task is awaited, and only
        // then are the credentials put into the config the main window reads.
        TaskManager::instance()->runTask(ParamRegUser(kAccount, kPassword), &registered);
        QTRY_VERIFY_WITH_TIMEOUT(registered.finished(), kWait);
        GlobalConfig::instance()->setUserID(kAccount);
        GlobalConfig::instance()->setUserPassword(kPassword);

        // It signs in and registers on its own while the test waits for its device id.
        SecondDesktop second(service.apiUrl().toStdString(), service.pushUrl().toStdString());
        QTRY_VERIFY_WITH_TIMEOUT(!second.deviceId().empty(), kWait);
        const QString secondId = QString::fromStdString(second.deviceId());

        TrayCreator::setTrayProbe(nullptr);
        MainWidget* main = MainWidget::instance();
        main->showWindows();
        // The main window must be signed in and its key listener running before a push to this
        // device can reach it.
        QTRY_VERIFY_WITH_TIMEOUT(LogInOutManager::instance()->isLoggedIn(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(RecptKeyListener::instance()->currentTask(), kWait);
        // This device's id is where the second desktop pushes back later.
        const QString self = GlobalConfig::instance()->getDeviceID();

        // The other desktop is one of "my devices" and takes pushes, though it has no push id.
        MasterWidget* list = MasterWidget::instance();
        // The list is reloaded every half second until the second desktop shows as one of mine
        // that can take pushes.
        const bool offered = QTest::qWaitFor(
            [&] {
                MasterDevItem* entry = list->deviceItem(secondId);
                if (entry && entry->isMy() && entry->canPush())
                    return true;
                list->reload();
                QTest::qWait(500);
                return false;
            },
            kWait);
        QVERIFY(offered);
        SlaveWidget* slave = SlaveWidget::instance();
        slave->showDevView(secondId);
        QVERIFY(slave->room(secondId));
        QVERIFY(slave->room(secondId)->isSendable());

        // This desktop pushes; the other one is told and receives every byte.
        Sender* sender = SendInvoker::instance()->create(
            secondId, "for the other desk",
            TransFileMaker::instance()->convert(QStringList{src_.filePath("plan.txt"), src_.filePath("photo.raw")}),
            QString());
        // Any error from the sender fails the test at once. The end signal only sets a flag, which
        // is checked after the download.
        bool ended = false;
        connect(sender, &Sender::endTrans, this, [&ended] { ended = true; });
        connect(sender, &Sender::error, this, [](const QString& text) { QFAIL(qPrintable(text)); });
        sender->run();
        // The second desktop learns the key only through the push. It then downloads with its own
        // token, and both files must match byte for byte.
        QTRY_VERIFY_WITH_TIMEOUT(!second.pushedKey().empty(), kWait);
        QTemporaryDir secondRecv;
        PushPeer secondTasks(service.apiUrl().toStdString(), second.token());
        QCOMPARE(secondTasks.downloadAndWait(second.pushedKey(), secondRecv.path().toStdWString()),
                 int(Ostrel::BaseTask::FINISHED_SUCCESS));
        QCOMPARE(CardTest::readBytes(secondRecv.filePath("photo.raw")),
                 CardTest::readBytes(src_.filePath("photo.raw")));
        QCOMPARE(CardTest::readBytes(secondRecv.filePath("plan.txt")), CardTest::readBytes(src_.filePath("plan.txt")));
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);

        // The other desktop pushes back: this one takes the files in by itself, no click and no
        // refresh of the device list.
        QTemporaryDir back;
        writeFile(back.filePath("reply.txt"), "from the second desk\n");
        // The reply is uploaded under a new key, and that key is pushed with a message to this
        // device's id.
        const std::wstring key = secondTasks.uploadAndWait({back.filePath("reply.txt").toStdWString()});
        QVERIFY(!key.empty());
        QCOMPARE(secondTasks.pushAndWait(key, self.toStdString(), L"back to you"),
                 int(Ostrel::BaseTask::FINISHED_SUCCESS));
        // Nothing on this side is clicked or reloaded: the file must appear in the configured
        // receive folder on its own.
        QTRY_COMPARE_WITH_TIMEOUT(CardTest::readBytes(recv.filePath("reply.txt")), QByteArray("from the second desk\n"),
                                  kWait);

        // Singletons are torn down here while the service and sandbox locals are still alive,
        // since those are destroyed only when the function returns.
        MainWidget::cleanUp();
        TrayCreator::cleanUp();
        SafeAppCloser::cleanUp();
        UpdateChecker::cleanUp();
        ToastManager::cleanUp();
        RecvFolderChecker::cleanUp();
        LogInOutManager::cleanUp();
        SendInvoker::cleanUp();
        ReceiveInvoker::cleanUp();
    }
};

// Called by the suite runner. It returns QTest::qExec's result.
int runDesktopPushTests(int argc, char** argv)
{
    TestDesktopPush test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_desktoppush.moc"
