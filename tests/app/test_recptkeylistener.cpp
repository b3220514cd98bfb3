#include <QElapsedTimer>
#include <QLabel>
#include <QtTest>

#include "core/recptkeylistener.h"
#include "core/roomsink.h"
#include "dbsandbox.h"
#include "ostrel/HttpServer.h"
#include "pushpeer.h"
#include "servicerunner.h"
#include "suites.h"
#include "tasktestutil.h"
#include "ui/toast/toast.h"
#include "ui/toast/toastmanager.h"

namespace {

const int kWait = 30000;

// Records what the listener hands to the screens; toasts go to the real toast manager.
class RecordingSink : public RoomSink {
public:
    QStringList calls;
    void addNotification(const QString& peer, int id) override { calls << QString("add %1 %2").arg(peer).arg(id); }
    void reloadNotification(const QString& peer, int id) override
    {
        calls << QString("reload %1 %2").arg(peer).arg(id);
    }
    void silentLoad(const QString& peer, const QDateTime& time) override
    {
        calls << QString("load %1 %2").arg(peer).arg(time.toSecsSinceEpoch());
    }
    void addDevHistory(const QString& peer, int id) override { calls << QString("history %1 %2").arg(peer).arg(id); }
    void addDev(const QString& peer) override { calls << QString("dev %1").arg(peer); }
    void updateState(const QString& peer) override { calls << QString("state %1").arg(peer); }
    void showToast(const NotificationContain& notification) override
    {
        calls << QString("toast %1").arg(notification.getID());
        ToastManager::instance()->addNotification(notification);
    }
    int count(const QString& prefix) const { return calls.filter(QRegularExpression("^" + prefix)).size(); }
};

// Settings, tasks, database and the listener of one test; the listener and the tasks go first,
// the database last, as at shutdown.
class ListenerSandbox {
public:
    ListenerSandbox()
    {
        SQL::instance()->init();
        RecptKeyListener::instance()->setRoomSink(&sink);
    }
    ~ListenerSandbox()
    {
        RecptKeyListener::cleanUp();
        ToastManager::cleanUp();
        TaskManager::cleanUp();
        DbSandbox::closeAll();
        GlobalConfig::instance()->init();  // the task sandbox removes it once more
    }
    // Points the application at the service and starts listening; true once this device is
    // registered and its listener task runs.
    bool listenTo(const ServiceRunner& service)
    {
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        GlobalConfig::instance()->setPushUrl(service.pushUrl());
        RecptKeyListener::instance()->init(3600000);
        return QTest::qWaitFor([] { return !GlobalConfig::instance()->getDeviceID().isEmpty(); }, kWait) &&
               RecptKeyListener::instance()->currentTask();
    }
    QString deviceId() const { return GlobalConfig::instance()->getDeviceID(); }

    TaskSandbox tasks;
    RecordingSink sink;
};

QList<NotificationContain> notificationsOf(const QString& peer)
{
    return NotificationSQLManager::instance()->read(peer, QDateTime::currentDateTime().addSecs(3600), 100);
}

}  // namespace

// The push listener against the real service, with a second device pushing keys to this one.
class TestRecptKeyListener : public QObject {
    Q_OBJECT

    QTemporaryDir files_;
    std::wstring sample_;

private slots:
    void initTestCase()
    {
        sample_ = (files_.path() + "/photo.jpg").toStdWString();
        writeFile(files_.path() + "/photo.jpg", QByteArray(4096, 'j'));
        Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(freeLoopbackPort())});
    }
    void cleanupTestCase() { Ostrel::HttpServer::setPortCandidates(Ostrel::HttpServer::defaultPorts()); }

    // One notification row and one toast per push; the same key again updates the row and shows
    // a second toast. What the other device sent is kept and shown as text, not as markup.
    void pushedKeyBecomesNotificationAndToast()
    {
        ListenerSandbox box;
        ServiceRunner service;
        QVERIFY(service.start());
        QVERIFY(box.listenTo(service));

        PushPeer peer(service.apiUrl().toStdString());
        peer.setProfile(L"<b>Ann</b> <img src=\"/etc/passwd\">");
        const std::wstring key = peer.uploadAndWait({sample_});
        QVERIFY(!key.empty());
        const QString peerId = QString::fromStdString(peer.deviceId());
        const QString comment = "<i>look</i> ../../etc/passwd";
        QCOMPARE(peer.pushAndWait(key, box.deviceId().toStdString(), comment.toStdWString()),
                 int(Ostrel::BaseTask::FINISHED_SUCCESS));

        QTRY_COMPARE_WITH_TIMEOUT(notificationsOf(peerId).size(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(ToastManager::instance()->toasts().size(), 1, kWait);
        const NotificationContain first = notificationsOf(peerId).first();
        QCOMPARE(first.getKey(), QString::fromStdWString(key));
        QCOMPARE(first.getComment(), comment);
        QCOMPARE(first.getProfile(), QString::fromStdWString(L"<b>Ann</b> <img src=\"/etc/passwd\">"));
        QCOMPARE(first.getFileCount(), 1);
        QCOMPARE(first.getFileSize(), qint64(4096));
        QVERIFY(box.sink.calls.contains(QString("add %1 %2").arg(peerId).arg(first.getID())));
        QVERIFY(box.sink.calls.contains(QString("state %1").arg(peerId)));
        QCOMPARE(PeerDevSQLManager::instance()->getType(peerId), PeerDevSQLManager::DEV_LISTED);
        QCOMPARE(PeerDevSQLManager::instance()->getLastComment(peerId), comment);

        // The toast shows the sender's texts exactly as typed.
        const Toast* toast = ToastManager::instance()->toasts().first();
        QCOMPARE(toast->notification().getID(), first.getID());
        bool profileShown = false;
        for (const QLabel* label : toast->findChildren<QLabel*>()) {
            if (label->text().contains("Ann")) {
                profileShown = true;
                QCOMPARE(label->textFormat(), Qt::PlainText);
            }
        }
        QVERIFY(profileShown);

        const QString second = "again";
        QCOMPARE(peer.pushAndWait(key, box.deviceId().toStdString(), second.toStdWString()),
                 int(Ostrel::BaseTask::FINISHED_SUCCESS));
        QTRY_COMPARE_WITH_TIMEOUT(ToastManager::instance()->toasts().size(), 2, kWait);
        const QList<NotificationContain> rows = notificationsOf(peerId);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().getID(), first.getID());
        QCOMPARE(rows.first().getComment(), second);
        QCOMPARE(ToastManager::instance()->toasts().last()->notification().getComment(), second);
        QCOMPARE(box.sink.count("add "), 1);
        QCOMPARE(box.sink.count("reload "), 1);
        QCOMPARE(box.sink.count("toast "), 2);
    }

    // A push of a key that a transfer in this device's history still holds resumes it.
    void pushOfLiveHistoryKeyResumes()
    {
        ListenerSandbox box;
        ServiceRunner service;
        QVERIFY(service.start());
        QVERIFY(box.listenTo(service));
        PushPeer peer(service.apiUrl().toStdString());
        const std::wstring key = peer.uploadAndWait({sample_});
        QVERIFY(!key.empty());
        const QString peerId = QString::fromStdString(peer.deviceId());

        const QDateTime now = QDateTime::currentDateTime();
        HistoryContain entry(TransTaskType(TransTaskType::RECV_UPLOAD), HistoryContain::RESULT_FAILED,
                             TransFileStateList(), now.addSecs(-60),
                             HistoryKeyInfo(QString::fromStdWString(key), "", now.addSecs(300), false));
        entry.setPeerDev(peerId);
        const int id = HistoryManager::instance()->write(entry);
        QVERIFY(id > 0);

        QSignalSpy resumes(RecptKeyListener::instance(), &RecptKeyListener::sendSigResume);
        QCOMPARE(peer.pushAndWait(key, box.deviceId().toStdString(), L"take it"),
                 int(Ostrel::BaseTask::FINISHED_SUCCESS));
        QVERIFY(resumes.wait(kWait));
        QCOMPARE(resumes.first().at(0).toString(), QString::fromStdWString(key));
        QCOMPARE(resumes.first().at(1).toString(), peerId);
        QCOMPARE(resumes.first().at(2).toString(), QString("take it"));
        QVERIFY(resumes.first().at(3).toDateTime() > now);
        const HistoryContain updated = HistoryManager::instance()->read(id);
        QCOMPARE(updated.getComment(), QString("take it"));
        QVERIFY(updated.getKeyInfo().isRefreshed());
        QVERIFY(notificationsOf(peerId).isEmpty());
        QCOMPARE(box.sink.count("toast "), 0);
        QVERIFY(box.sink.calls.contains(QString("state %1").arg(peerId)));
    }

    // A peer that finished receiving a key this device sent marks the sent entry received.
    void peerCompletionMarksSentEntryReceived()
    {
        ListenerSandbox box;
        ServiceRunner service;
        QVERIFY(service.start());
        QVERIFY(box.listenTo(service));
        PushPeer self(service.apiUrl().toStdString(), AuthToken::instance()->getToken());
        const std::wstring key = self.uploadAndWait({sample_});
        QVERIFY(!key.empty());
        PushPeer peer(service.apiUrl().toStdString());
        const QDateTime now = QDateTime::currentDateTime();
        HistoryContain sent(TransTaskType(TransTaskType::SEND_HYBRID), HistoryContain::RESULT_SUCCESS,
                            TransFileStateList(), now.addSecs(-10),
                            HistoryKeyInfo(QString::fromStdWString(key), "", now.addSecs(600), false));
        const int id = HistoryManager::instance()->write(sent);
        QVERIFY(id > 0);
        QVERIFY(!HistoryManager::instance()->read(id).getReceived());

        QSignalSpy done(RecptKeyListener::instance(), &RecptKeyListener::sendSigRecvDoneKey);
        QTemporaryDir recv;
        QCOMPARE(peer.downloadAndWait(key, recv.path().toStdWString()), int(Ostrel::BaseTask::FINISHED_SUCCESS));
        QVERIFY(done.wait(kWait));
        QCOMPARE(done.first().at(0).toString(), QString::fromStdWString(key));
        QVERIFY(HistoryManager::instance()->read(id).getReceived());
        QCOMPARE(box.sink.count("dev "), 0);
    }

    // A completion of a shared key lists the receiving device as a share-link device when the
    // setting asks for it, and changes nothing but the back-off when it does not.
    void shareKeyCompletion_data()
    {
        QTest::addColumn<bool>("addDevices");
        QTest::newRow("setting on") << true;
        QTest::newRow("setting off") << false;
    }
    void shareKeyCompletion()
    {
        QFETCH(bool, addDevices);
        ListenerSandbox box;
        GlobalConfig::instance()->setAddDeviceShareLinkFlag(addDevices);
        const QDateTime now = QDateTime::currentDateTime();
        HistoryContain share(TransTaskType(TransTaskType::SEND_UPLOAD), HistoryContain::RESULT_SUCCESS,
                             TransFileStateList(), now.addSecs(-10),
                             HistoryKeyInfo("424242", "", now.addSecs(600), false));
        const int id = HistoryManager::instance()->write(share);
        QVERIFY(id > 0);
        PeerDevSQLManager::instance()->insertOrUpdate("nearby-dev", PeerDevSQLManager::DEV_NEARBY, false);
        QSignalSpy done(RecptKeyListener::instance(), &RecptKeyListener::sendSigRecvDoneKey);

        RecptKeyListener::instance()->recvSigRecvDoneKey("424242", "nearby-dev");
        QCOMPARE(done.count(), 0);
        QCOMPARE(HistoryManager::instance()->read(id).getReceived(), false);
        if (!addDevices) {
            QCOMPARE(PeerDevSQLManager::instance()->getType("nearby-dev"), PeerDevSQLManager::DEV_NEARBY);
            QVERIFY(box.sink.calls.isEmpty());
            return;
        }
        QCOMPARE(PeerDevSQLManager::instance()->getType("nearby-dev"), PeerDevSQLManager::DEV_SHARELINK);
        QCOMPARE(PeerDevSQLManager::instance()->getShareLinkKey("nearby-dev"), QString("424242"));
        QCOMPARE(box.sink.calls,
                 QStringList({"dev nearby-dev", QString("load nearby-dev %1").arg(now.addSecs(-10).toSecsSinceEpoch()),
                              QString("history nearby-dev %1").arg(id), "state nearby-dev"}));
        // The shared entry now shows in that device's room.
        QCOMPARE(HistoryManager::instance()->readLast("nearby-dev").getID(), id);
    }

    // Failed runs keep the listener idle for 3, 6, 9 and again 9 checks; a peer's completion
    // brings it back to 3. The checks are driven here instead of once a minute.
    void backOffAfterFailures()
    {
        ListenerSandbox box;
        GlobalConfig::instance()->setAPIUrl(QString("http://127.0.0.1:%1/api/v1/").arg(freeLoopbackPort()));
        GlobalConfig::instance()->setPushUrl(QString("http://127.0.0.1:%1/push/v1/").arg(freeLoopbackPort()));
        RecptKeyListener* listener = RecptKeyListener::instance();
        listener->init(3600000);
        QVERIFY(listener->isTimerActive());

        // Runs one failing listener task to its end and returns the skip count it left.
        auto failOnce = [&]() -> int {
            if (!listener->currentTask())
                listener->checkAndRun();
            if (!listener->currentTask())
                return -1;
            const int before = listener->skipCount();
            if (!QTest::qWaitFor([&] { return listener->skipCount() != before; }, kWait))
                return -2;
            // Its threads end just after the finish arrives; only then may a check replace it.
            if (!QTest::qWaitFor([&] { return !listener->currentTask()->isRunning(); }, kWait))
                return -3;
            return listener->skipCount();
        };
        // Skips checks until the next one starts a task; returns how many were skipped.
        auto skipped = [&]() -> int {
            int n = 0;
            while (n < 20) {
                listener->checkAndRun();
                if (listener->currentTask())
                    return n;
                ++n;
            }
            return n;
        };

        QCOMPARE(failOnce(), 3);
        QCOMPARE(listener->skipAmount(), 6);
        QCOMPARE(skipped(), 3);
        QCOMPARE(failOnce(), 6);
        QCOMPARE(skipped(), 6);
        QCOMPARE(failOnce(), 9);
        QCOMPARE(skipped(), 9);
        QCOMPARE(failOnce(), 9);
        QCOMPARE(listener->skipAmount(), 9);

        // A completion for a key without a live entry still resets the back-off and is announced.
        QSignalSpy done(listener, &RecptKeyListener::sendSigRecvDoneKey);
        listener->recvSigRecvDoneKey("999999", "some-dev");
        QCOMPARE(done.count(), 1);
        QCOMPARE(listener->skipCount(), 0);
        QCOMPARE(listener->skipAmount(), 3);
        QCOMPARE(skipped(), 0);
        QCOMPARE(failOnce(), 3);
    }

    // Closing does not wait for the long poll the service holds: the engine's cancel breaks it.
    void stopBreaksTheLongPoll()
    {
        ListenerSandbox box;
        ServiceRunner service;
        QVERIFY(service.start({"--push-timeout", "120"}));
        QVERIFY(box.listenTo(service));
        QTRY_VERIFY_WITH_TIMEOUT(service.requestCount("/push/v1/get") >= 1, kWait);
        QTest::qWait(300);  // the poll after the first fetch is now held by the service
        QVERIFY(RecptKeyListener::instance()->currentTask()->isRunning());
        QElapsedTimer clock;
        clock.start();
        RecptKeyListener::cleanUp();
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    }
};

int runRecptKeyListenerTests(int argc, char** argv)
{
    TestRecptKeyListener t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_recptkeylistener.moc"
