/*
 * Integration tests that run real uploads and downloads through the task manager against a locally
 * started service, then read the history database to see what each finished, cancelled or
 * interrupted transfer stored. Each test declares its RecordingSandbox first, so it is destroyed
 * last, after the service, folders and listeners declared below it. initTestCase writes the source
 * files once, records their sizes in sizes_, and pins the HTTP server to one free loopback port;
 * cleanupTestCase puts the default ports back. HistoryListener keeps the id a transfer reports,
 * and checkFiles compares the stored per-file states of that id with sizes_.
 */
#include <QtTest>

#include "dbsandbox.h"
#include "ostrel/HttpServer.h"
#include "servicerunner.h"
#include "suites.h"
#include "task/paramdownload.h"
#include "task/paramupload.h"
#include "task/tasktransfer.h"
#include "task/transferhistoryrecorder.h"
#include "task/transfilemaker.h"
#include "tasktestutil.h"
#include "transferlistener.h"
#include "transferpeer.h"

namespace {

// Timeout in milliseconds for every QTRY wait below; the transfers only progress while those
// macros turn the event loop.
const int kWait = 30000;

// A transfer listener that also hears which history entry its transfer became.
class HistoryListener : public TransferListener {
    Q_OBJECT
public:
    // Positive ids mark stored entries, so this value lets a test both wait for a change and
    // confirm that no history signal came at all (the wrong-key case).
    int historyId = -2;  // -2: not told yet

public slots:
    // Only records the id; a later call would overwrite an earlier one.
    void recvSigHistoryWritten(int id) override { historyId = id; }
};

// Settings, task manager and database of one test; the tasks go first, the database last, as
// at shutdown.
class RecordingSandbox {
public:
    // The tasks member is built before this body runs, so the database is opened after the task
    // sandbox is in place.
    RecordingSandbox() { SQL::instance()->init(); }
    ~RecordingSandbox()
    {
        // Tasks are cleaned up while the database is still open; the interrupted-transfer test
        // relies on a still-running transfer writing its entry during this call.
        TaskManager::cleanUp();
        DbSandbox::closeAll();
        GlobalConfig::instance()->init();  // the task sandbox removes it once more
    }
    TaskSandbox tasks;
};

// Reads at most 10 entries for one device, passing a time an hour ahead so that entries written
// moments ago are within reach; the tests expect exactly one.
QList<HistoryContain> room(const QString& devId)
{
    return HistoryManager::instance()->read(devId, QDateTime::currentDateTime().addSecs(3600), 10);
}

}  // namespace

// Sends and receives through the task manager against the real service: each finished transfer
// leaves its history entry, whoever listened to it.
class TestHistoryRecording : public QObject {
    Q_OBJECT

    QTemporaryDir src_{QDir::tempPath() + "/trovanti-history-src-XXXXXX"};
    // One lone file plus the Album folder; converting them yields all three entries of sizes_.
    QStringList picks_;
    // Keys are paths relative to src_, such as "Album/pic.png" -> 20000; checkFiles looks up
    // stored names in this map, so each stored name must keep its folder part.
    QMap<QString, qint64> sizes_;  // name -> size

    // The files of a stored entry are the ones that moved, all finished.
    void checkFiles(int id, const QString& recvDir)
    {
        // The entry must list exactly as many files as were written in initTestCase, three.
        const TransFileStateList files = HistoryManager::instance()->readFileStateList(id);
        QCOMPARE(files.count(), sizes_.size());
        for (int i = 0; i < files.count(); ++i) {
            const TransFileState f = files.getAt(i);
            QVERIFY2(sizes_.contains(f.getName()), qPrintable(f.getName()));
            QCOMPARE(f.getFileSize(), sizes_.value(f.getName()));
            // A transferred size equal to the file size shows the file moved in full, not just
            // that it is marked finished.
            QCOMPARE(f.getTransSize(), f.getFileSize());
            QCOMPARE(f.getTransState(), int(TransFileState::STAT_FINISHED));
            // Senders pass an empty recvDir since they have no receive folder; for a receive the
            // path is the folder plus the relative name, e.g. recv/Album/sub/it's.bin.
            if (!recvDir.isEmpty())
                QCOMPARE(f.getPath(), recvDir + "/" + f.getName());
        }
        // The entry's summary counts must agree with the per-file list: both the file count and
        // the transferred count are 3.
        const HistoryContain entry = HistoryManager::instance()->read(id);
        QCOMPARE(entry.getTransFileInfo().getFileCount(), sizes_.size());
        QCOMPARE(entry.getTransFileInfo().getTransCount(), sizes_.size());
    }

private slots:
    void initTestCase()
    {
        // Names with a double quote, an apostrophe and two folder levels, at 12, 20000 and 153607
        // bytes, so quoting and nested paths pass through sending, receiving and storage.
        const QList<QPair<QString, QByteArray>> files = {
            {"notes \"draft\".txt", "a few words\n"},
            {"Album/pic.png", QByteArray(20000, 'p')},
            {"Album/sub/it's.bin", QByteArray(150 * 1024 + 7, 'b')},
        };
        for (const auto& f : files) {
            // mkpath creates Album and Album/sub before the file inside them is written.
            QDir().mkpath(QFileInfo(src_.filePath(f.first)).absolutePath());
            writeFile(src_.filePath(f.first), f.second);
            sizes_.insert(f.first, f.second.size());
        }
        picks_ = QStringList({src_.filePath("notes \"draft\".txt"), src_.filePath("Album")});
        // The server gets only one candidate port, a free loopback one; cleanupTestCase restores
        // the defaults.
        Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(freeLoopbackPort())});
    }
    void cleanupTestCase()
    {
        Ostrel::HttpServer::setPortCandidates(Ostrel::HttpServer::defaultPorts());
        // Every test used this singleton's convert, so it is released once after all of them.
        TransFileMaker::cleanUp();
    }

    void finishedSendDirectIsInThePeersRoom()
    {
        // Declared first so it is destroyed last, after the service and the listener below.
        RecordingSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        QTemporaryDir recv;
        HistoryListener listener;
        // Passed with the upload and expected back unchanged from getMainThumb.
        const QByteArray thumb("main-thumb");
        TaskBase* task = TaskManager::instance()->runTask(
            ParamUpload(TransFileMaker::instance()->convert(picks_), ParamUpload::MODE_DIRECT, QString(), thumb),
            &listener);
        QVERIFY(task);
        // The comment is set on the running task's recorder after runTask returns; the stored
        // entry must still carry it, quotes included.
        static_cast<TaskTransfer*>(task)->getHistoryRecorder()->setComment("here you \"go\"");
        // A direct send only finishes once a peer fetches it, so first wait for the key (or an
        // early finish, which then fails the checks below).
        QTRY_VERIFY_WITH_TIMEOUT(!listener.key.isEmpty() || listener.finished(), kWait);
        // A second client of the same service downloads by that key, which lets the direct send
        // complete.
        TransferPeer peer(service.apiUrl().toStdString());
        peer.download(listener.key.toStdWString(), recv.path().toStdWString());
        // Waits for the history signal rather than the finish, since the entry id is what the
        // checks need.
        QTRY_VERIFY_WITH_TIMEOUT(listener.historyId != -2, kWait);
        QCOMPARE(listener.finish, int(Ostrel::BaseTask::FINISHED_SUCCESS));
        QVERIFY(listener.historyId > 0);

        // A direct send is filed under the receiving peer's device id.
        const QString peerId = QString::fromStdString(peer.deviceId());
        const QList<HistoryContain> entries = room(peerId);
        QCOMPARE(entries.size(), 1);
        const HistoryContain& e = entries.first();
        QCOMPARE(e.getID(), listener.historyId);
        QCOMPARE(e.getTransTaskType().getType(), TransTaskType::SEND_DIRECT);
        QCOMPARE(e.getResult(), HistoryContain::RESULT_SUCCESS);
        QCOMPARE(e.getKeyInfo().getKey(), listener.key);
        QCOMPARE(e.getKeyInfo().getExpTime().toSecsSinceEpoch(), listener.expiry.toSecsSinceEpoch());
        QCOMPARE(e.getComment(), QString("here you \"go\""));
        QCOMPARE(e.getMainThumb(), thumb);
        // A sending entry has no receive path.
        QVERIFY(!e.isRecvPath());
        // The entry's time must lie within a minute of now, in either direction.
        QVERIFY(qAbs(e.getTime().secsTo(QDateTime::currentDateTime())) < 60);
        checkFiles(e.getID(), QString());
        // readLast for the peer returns this same entry.
        QCOMPARE(HistoryManager::instance()->readLast(peerId).getID(), e.getID());
    }

    // Through the relay: a share entry with its 24-hour link, in no device's room.
    void finishedSendThroughServerIsAShare()
    {
        RecordingSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        HistoryListener listener;
        // MODE_UPLOAD needs no peer: the task finishes by itself once the relay holds the files.
        QVERIFY(TaskManager::instance()->runTask(
            ParamUpload(TransFileMaker::instance()->convert(picks_), ParamUpload::MODE_UPLOAD), &listener));
        QTRY_VERIFY_WITH_TIMEOUT(listener.historyId != -2, kWait);
        QCOMPARE(listener.finish, int(Ostrel::BaseTask::FINISHED_SUCCESS));
        const QList<HistoryContain> shares =
            HistoryManager::instance()->readShare(QDateTime::currentDateTime().addSecs(3600), 10);
        QCOMPARE(shares.size(), 1);
        QCOMPARE(shares.first().getID(), listener.historyId);
        QCOMPARE(shares.first().getTransTaskType().getType(), TransTaskType::SEND_UPLOAD);
        QCOMPARE(shares.first().getKeyInfo().getUrl(), listener.link);
        QVERIFY(listener.link.contains("/link/"));
        // A share entry has no peer device, which is why it appears in no room.
        QVERIFY(!shares.first().isPeerDev());
        // The key counts as a share key at the current time, inside its 24-hour validity.
        QVERIFY(HistoryManager::instance()->isShareKey(listener.key, QDateTime::currentDateTime()));
        checkFiles(listener.historyId, QString());
    }

    void finishedReceiveIsInTheSendersRoom()
    {
        RecordingSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir recv;
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        // Set before the download starts; the stored receive path and each file path must match
        // this folder.
        GlobalConfig::instance()->setRecvPath(recv.path());
        TransferPeer peer(service.apiUrl().toStdString());
        std::vector<std::wstring> paths;
        for (const QString& pick : picks_)
            paths.push_back(pick.toStdWString());
        // Here the peer sends directly and the app receives, the reverse of the first test.
        peer.upload(paths, Ostrel::TransferTask::MODE_DIRECT);
        QTRY_VERIFY_WITH_TIMEOUT(peer.keyKnown() || peer.finished(), kWait);
        QVERIFY(peer.keyKnown());

        HistoryListener listener;
        const QString key = QString::fromStdWString(peer.key());
        QVERIFY(TaskManager::instance()->runTask(ParamDownload(key, "", "from the sender"), &listener));
        // Both sides must be done: the history id from this side and the finish of the sending
        // peer.
        QTRY_VERIFY_WITH_TIMEOUT(listener.historyId != -2 && peer.finished(), kWait);
        QCOMPARE(listener.finish, int(Ostrel::BaseTask::FINISHED_SUCCESS));

        // The receiving entry is filed under the sending peer's device id.
        const QList<HistoryContain> entries = room(QString::fromStdString(peer.deviceId()));
        QCOMPARE(entries.size(), 1);
        const HistoryContain& e = entries.first();
        QCOMPARE(e.getID(), listener.historyId);
        QCOMPARE(e.getTransTaskType().getType(), TransTaskType::RECV_DIRECT);
        QCOMPARE(e.getResult(), HistoryContain::RESULT_SUCCESS);
        QCOMPARE(e.getKeyInfo().getKey(), key);
        QCOMPARE(e.getRecvPath(), recv.path());
        QCOMPARE(e.getComment(), QString("from the sender"));
        checkFiles(e.getID(), recv.path());
    }

    // Cancelled here, and still running at shutdown: both kept as "cancelled on this device", so
    // they can be resumed; a key that finds nothing leaves no entry.
    void cancelledAndInterruptedTransfers()
    {
        RecordingSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());

        HistoryListener cancelled;
        TaskBase* task = TaskManager::instance()->runTask(
            ParamUpload(TransFileMaker::instance()->convert(picks_), ParamUpload::MODE_DIRECT), &cancelled);
        QTRY_VERIFY_WITH_TIMEOUT(!cancelled.key.isEmpty() || cancelled.finished(), kWait);
        // Cancelled only after the key is known, so a transfer exists on the service to cancel.
        task->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(cancelled.historyId != -2, kWait);
        QCOMPARE(cancelled.finish, int(Ostrel::BaseTask::FINISHED_CANCEL));
        QCOMPARE(HistoryManager::instance()->read(cancelled.historyId).getResult(), HistoryContain::RESULT_SELF_CANCEL);

        HistoryListener wrongKey;
        // A key for which the service has nothing; the task ends with an error.
        QVERIFY(TaskManager::instance()->runTask(ParamDownload("000000", "", ""), &wrongKey));
        QTRY_VERIFY_WITH_TIMEOUT(wrongKey.finished(), kWait);
        QCOMPARE(wrongKey.finish, int(Ostrel::BaseTask::FINISHED_ERROR));
        // Delivers any queued history signal before checking that none arrived.
        QCoreApplication::processEvents();
        QCOMPARE(wrongKey.historyId, -2);

        HistoryListener interrupted;
        QVERIFY(TaskManager::instance()->runTask(
            ParamUpload(TransFileMaker::instance()->convert(picks_), ParamUpload::MODE_DIRECT), &interrupted));
        QTRY_VERIFY_WITH_TIMEOUT(!interrupted.key.isEmpty() || interrupted.finished(), kWait);
        // The transfer must still be running when the task manager is torn down.
        QVERIFY(!interrupted.finished());
        const QString key = interrupted.key;
        TaskManager::cleanUp();  // as at shutdown: no event loop turns after this
        // The interrupted transfer is found by its key, proving it was recorded during cleanUp.
        const int id = HistoryManager::instance()->getMainIDShareKey(key, QDateTime::currentDateTime());
        QVERIFY(id > 0);
        const HistoryContain e = HistoryManager::instance()->read(id);
        QCOMPARE(e.getTransTaskType().getType(), TransTaskType::SEND_DIRECT);
        QCOMPARE(e.getResult(), HistoryContain::RESULT_SELF_CANCEL);
        QSqlQuery count = SQL::instance()->select("SELECT COUNT(*) FROM MAIN");
        QVERIFY(count.next());
        // Two rows, the cancelled and the interrupted transfer; the wrong key added none.
        QCOMPARE(count.value(0).toInt(), 2);
    }
};

// Runs every slot of the suite and returns QTest's result, 0 when all pass.
int runHistoryRecordingTests(int argc, char** argv)
{
    TestHistoryRecording test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_historyrecording.moc"
#include "task/tasklistener.h"
