/*
 * Runs real transfers through TaskManager against a service process on loopback, with TransferPeer
 * acting as the other device. initTestCase builds one fixed source tree. send() and receive() each
 * start a fresh sandbox and service, run one transfer in the given mode, then pass the
 * TransferListener's record to checkTransfer. checkTransfer verifies event order, per-file states,
 * byte totals and SHA-256 digests against the bytes that were written. PartnerService launches the
 * service binary itself with an extra partner-cloud port, so the link-sharing test can publish
 * files there and then fetch them through the partner-link task.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "ostrel/HttpServer.h"
#include "ostrel/UploadTask.h"
#include "sandbox.h"
#include "servicerunner.h"
#include "eventwords.h"
#include "suites.h"
#include "task/paramdownload.h"
#include "task/paramlinksharingdownload.h"
#include "task/paramupload.h"
#include "task/taskdownload.h"
#include "task/tasklinksharingdownload.h"
#include "task/taskupload.h"
#include "task/transfilemaker.h"
#include "tasktestutil.h"
#include "transferlistener.h"
#include "transferpeer.h"

namespace {

// Timeout in milliseconds for each awaited step of a transfer.
const int kWait = 30000;

// Returns the hex SHA-256 of a file's contents, or an empty array if the file cannot be opened. A
// missing received file therefore fails the comparison with the expected hex digest.
QByteArray sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Reproducible pseudo-random bytes from a 32-bit xorshift, keeping the low byte of each state. The
// same size and seed always yield the same content, so expected digests can be recomputed from the
// map alone.
QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    quint32 x = 2463534242u + seed;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x & 0xff);
    }
    return bytes;
}

// The real service with its partner-cloud double, both on free loopback ports.
class PartnerService {
public:
    ~PartnerService()
    {
        // Shutdown escalates: terminate and wait up to 5 s, then kill and wait up to 2 s more.
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(2000);
            }
        }
    }

    bool start()
    {
        // Standard error goes to a log in the data dir, while readiness is read from standard
        // output below.
        process_.setStandardErrorFile(dataDir_.path() + "/service.log");
        // Up to three attempts. The two ports are picked independently and can collide, in which
        // case the attempt is skipped. A start that fails, or that never prints "listening on"
        // within 10 s, is killed, and the next attempt picks new ports.
        for (int attempt = 0; attempt < 3; ++attempt) {
            port_ = freeLoopbackPort();
            partnerPort_ = freeLoopbackPort();
            if (port_ == partnerPort_)
                continue;
            process_.start(TROVANTI_SERVICE_BIN,
                           {"--bind", "127.0.0.1", "--port", QString::number(port_), "--partner-port",
                            QString::number(partnerPort_), "--data-dir", dataDir_.path()});
            if (!process_.waitForStarted(5000))
                continue;
            QString out;
            QElapsedTimer clock;
            clock.start();
            // Output is accumulated across reads because the ready marker may arrive split over
            // several chunks.
            while (clock.elapsed() < 10000 && process_.state() == QProcess::Running) {
                process_.waitForReadyRead(200);
                out += QString::fromUtf8(process_.readAll());
                if (out.contains("listening on"))
                    return true;
            }
            process_.kill();
            process_.waitForFinished(2000);
        }
        return false;
    }

    QString apiUrl() const { return QString("http://127.0.0.1:%1/api/v1/").arg(port_); }
    QString partnerUrl() const { return QString("http://127.0.0.1:%1/").arg(partnerPort_); }

    // Shares the files on the partner cloud; the key, or empty on failure.
    QString share(const QMap<QString, QByteArray>& files) const
    {
        // Each file becomes a JSON object holding its name and its base64 data; QMap iterates in
        // key order, so the body is the same on every run.
        QJsonArray list;
        for (auto it = files.begin(); it != files.end(); ++it)
            list.append(QJsonObject{{"name", it.key()}, {"data", QString::fromLatin1(it.value().toBase64())}});
        // A plain HTTP/1.1 exchange on a blocking socket keeps the test free of event-loop timing.
        const QByteArray payload = QJsonDocument(QJsonObject{{"files", list}}).toJson(QJsonDocument::Compact);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(partnerPort_));
        if (!socket.waitForConnected(5000))
            return QString();
        socket.write(
            "POST /share HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Connection: close\r\nContent-Length: " +
            QByteArray::number(payload.size()) + "\r\n\r\n" + payload);
        QByteArray answer;
        QElapsedTimer clock;
        clock.start();
        // Reads until the server closes the connection, as Connection: close asks, or until 10 s
        // pass. The readAll after the loop picks up bytes that arrived together with the close.
        while (clock.elapsed() < 10000 && socket.state() == QAbstractSocket::ConnectedState) {
            socket.waitForReadyRead(200);
            answer += socket.readAll();
        }
        answer += socket.readAll();
        const int bodyAt = answer.indexOf("\r\n\r\n");
        // Only a 200 status line with a complete header block counts. The key is the "key" field
        // of the JSON body after the blank line; a body without that field also yields an empty
        // string.
        if (!answer.startsWith("HTTP/1.1 200") || bodyAt < 0)
            return QString();
        const QString key = QJsonDocument::fromJson(answer.mid(bodyAt + 4)).object().value("key").toString();
        return key;
    }

private:
    QTemporaryDir dataDir_;
    QProcess process_;
    int port_ = 0;
    int partnerPort_ = 0;
};

}  // namespace

// Sends and receives through the task manager against the real service on loopback, with a bare
// engine task as the other device.
class TestTransferTasks : public QObject {
    Q_OBJECT

    QTemporaryDir src_{QDir::tempPath() + "/trovanti-transfer-src-XXXXXX"};
    QMap<QString, QByteArray> sent_;  // name the receiver sees -> bytes
    // The paths handed to an upload: two loose files and the Photos folder itself, not the files
    // inside it.
    QStringList picks_;

    QString at(const QString& relative) const { return src_.path() + "/" + relative; }

    // The source tree: two loose files and a folder with three (one big enough for progress).
    void makeTree()
    {
        // The map keys are the relative names the receiver is expected to produce, such as
        // Photos/sub/deep/b.png for a file inside the picked folder. blob.bin is 700 × 1024 + 3 =
        // 716803 bytes.
        const QList<QPair<QString, QByteArray>> files = {
            {"notes.txt", "a few words\n"},
            {"blob.bin", pattern(700 * 1024 + 3, 1)},
            {"Photos/p1.jpg", pattern(40 * 1024, 2)},
            {"Photos/sub/a.jpg", pattern(5000, 3)},
            {"Photos/sub/deep/b.png", pattern(17, 4)},
        };
        for (const auto& f : files) {
            // Parent folders are created first, since nested entries like Photos/sub/deep do not
            // exist yet.
            QDir().mkpath(QFileInfo(at(f.first)).absolutePath());
            writeFile(at(f.first), f.second);
            sent_.insert(f.first, f.second);
        }
        picks_ = QStringList({at("notes.txt"), at("blob.bin"), at("Photos")});
    }

    // Everything a finished transfer must show, on either side: `files` maps the names the
    // receiver sees to their bytes.
    void checkTransfer(const TransferListener& l, const QString& recvDir, bool direct,
                       const QMap<QString, QByteArray>& files)
    {
        // Every callback came on the listener's thread, the task succeeded, and no error event was
        // seen. Exactly one list and one type were reported.
        QCOMPARE(l.offThread, 0);
        QCOMPARE(l.finish, int(Ostrel::BaseTask::FINISHED_SUCCESS));
        QCOMPARE(l.events.last(), finishWord(Ostrel::BaseTask::FINISHED_SUCCESS));
        QCOMPARE(l.events.filter("error").size(), 0);
        QCOMPARE(l.listCount, 1);
        QCOMPARE(l.types.size(), 1);
        // Type, then key, then the list, then the per-file states.
        QVERIFY2(l.indexOf("type") == 0 && l.indexOf("key") == 1, qPrintable(l.events.join(",")));
        QVERIFY(l.indexOf("list") > l.indexOf("key"));
        QVERIFY(l.indexOf("file") > l.indexOf("list"));
        QCOMPARE(l.unknownKeys, 0);

        QStringList names;
        // For each listed file: it reached the finished state, all its bytes were moved, and the
        // digest of its received copy equals that of the expected bytes looked up by the same
        // name.
        for (int i = 0; i < l.list.count(); ++i) {
            const TransFileState s = l.list.getAt(i);
            names << s.getName();
            QCOMPARE(s.getTransState(), int(TransFileState::STAT_FINISHED));
            QCOMPARE(s.getTransSize(), s.getFileSize());
            QCOMPARE(sha256(recvDir + "/" + s.getName()),
                     QCryptographicHash::hash(files.value(s.getName()), QCryptographicHash::Sha256).toHex());
        }
        names.sort();
        QStringList expected = files.keys();
        expected.sort();
        QCOMPARE(names, expected);
        // Totals are summed from the expected bytes. For the source tree that is 12 + 716803 +
        // 40960 + 5000 + 17 = 762792 bytes over five files.
        qint64 total = 0;
        for (const QByteArray& bytes : files)
            total += bytes.size();
        QCOMPARE(l.list.getFileSize(), total);
        QCOMPARE(l.list.getTransSize(), total);
        QCOMPARE(l.list.getTransCount(), expected.size());
        // Every file's last word is "finished"; bytes moved on the route the mode says.
        QMap<QString, int> last;
        // A file reports several states over time, and only the last one per hash key is kept
        // here.
        for (const TransFileState& s : l.fileStates)
            last[s.getHashKey()] = s.getTransState();
        QCOMPARE(last.size(), expected.size());
        for (int state : last)
            QCOMPARE(state, int(TransFileState::STAT_FINISHED));
        // A direct transfer must never pass through the server state. A server transfer must never
        // show the active or passive peer states.
        if (direct)
            QVERIFY(!l.statesSeen.contains(TransFileState::STAT_SERVER));
        else
            QVERIFY(!l.statesSeen.contains(TransFileState::STAT_ACTIVE) &&
                    !l.statesSeen.contains(TransFileState::STAT_PASSIVE));
    }

    void send(int paramMode)
    {
        TaskSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        QTemporaryDir recv(QDir::tempPath() + "/trovanti-transfer-recv-XXXXXX");
        const bool direct = paramMode == ParamUpload::MODE_DIRECT;

        // The converter expands the picked folder into its files, so the count equals the five
        // entries in sent_.
        const TransFileStateList picked = TransFileMaker::instance()->convert(picks_);
        QCOMPARE(picked.count(), sent_.size());
        TransferListener listener;
        auto* task =
            dynamic_cast<TaskUpload*>(TaskManager::instance()->runTask(ParamUpload(picked, paramMode), &listener));
        QVERIFY(task);
        // Waits until either the key arrives or the task ends early; the next check tells the two
        // cases apart.
        QTRY_VERIFY_WITH_TIMEOUT(!listener.key.isEmpty() || listener.finished(), kWait);
        QVERIFY(!listener.key.isEmpty());
        QVERIFY(listener.link.contains("/link/"));
        QCOMPARE(listener.key, QString::fromStdWString(boost::any_cast<std::wstring>(
                                   task->getOstrelTask()->getValue(Ostrel::TransferTask::VALUE_KEY))));

        TransferPeer peer(service.apiUrl().toStdString());
        if (!direct)  // the relay keeps the files; the receiver comes afterwards
            QTRY_VERIFY_WITH_TIMEOUT(listener.finished(), kWait);
        // In direct mode the download starts while the sending task is still running.
        peer.download(listener.key.toStdWString(), recv.path().toStdWString());
        QTRY_VERIFY_WITH_TIMEOUT(peer.finished() && listener.finished(), kWait);
        QCOMPARE(peer.finish(), int(Ostrel::BaseTask::FINISHED_SUCCESS));

        checkTransfer(listener, recv.path(), direct, sent_);
        QVERIFY(listener.expiry > QDateTime::currentDateTime());
        // The expiry lies in the future, and the task type matches the mode: direct sends report
        // SEND_DIRECT, and sends through the server report SEND_UPLOAD.
        QCOMPARE(listener.types.first().getType(), direct ? TransTaskType::SEND_DIRECT : TransTaskType::SEND_UPLOAD);
        // The list entries are the engine's records, not the picked list's.
        for (int i = 0; i < listener.list.count(); ++i)
            QVERIFY(!picked.contain(listener.list.getAt(i)));
        if (direct) {
            // Learned from the file server when the peer joined, told just before the list.
            QCOMPARE(listener.peerIds, QStringList({QString::fromStdString(peer.deviceId())}));
            QCOMPARE(listener.indexOf("peer"), listener.indexOf("list") - 1);
        } else {
            QVERIFY(listener.peerIds.isEmpty());
        }
    }

    void receive(Ostrel::TransferTask::Mode mode)
    {
        TaskSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir recv(QDir::tempPath() + "/trovanti-transfer-recv-XXXXXX");
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        GlobalConfig::instance()->setRecvPath(recv.path());
        const bool direct = mode == Ostrel::TransferTask::MODE_DIRECT;

        TransferPeer peer(service.apiUrl().toStdString());
        std::vector<std::wstring> paths;
        for (const QString& pick : picks_)
            paths.push_back(pick.toStdWString());
        // The peer uploads the same picks, so the names and bytes in sent_ also describe what this
        // device should receive.
        peer.upload(paths, mode);
        QTRY_VERIFY_WITH_TIMEOUT(peer.keyKnown() || peer.finished(), kWait);
        QVERIFY(peer.keyKnown());
        // Through the server, the peer's upload finishes before the receiving task starts.
        if (!direct)
            QTRY_VERIFY_WITH_TIMEOUT(peer.finished(), kWait);

        TransferListener listener;
        const QString key = QString::fromStdWString(peer.key());
        QVERIFY(TaskManager::instance()->runTask(ParamDownload(key, "", ""), &listener));
        QTRY_VERIFY_WITH_TIMEOUT(listener.finished() && peer.finished(), kWait);
        QCOMPARE(peer.finish(), int(Ostrel::BaseTask::FINISHED_SUCCESS));

        checkTransfer(listener, recv.path(), direct, sent_);
        QVERIFY(listener.expiry > QDateTime::currentDateTime());
        QCOMPARE(listener.types.first().getType(), direct ? TransTaskType::RECV_DIRECT : TransTaskType::RECV_UPLOAD);
        QCOMPARE(listener.key, key);
        QVERIFY(listener.link.isEmpty());
        // A receiver always learns the sender from the key lookup.
        QCOMPARE(listener.peerIds, QStringList({QString::fromStdString(peer.deviceId())}));
        QCOMPARE(listener.indexOf("peer"), listener.indexOf("list") - 1);
        for (int i = 0; i < listener.list.count(); ++i)
            QCOMPARE(listener.list.getAt(i).getPath(), recv.path() + "/" + listener.list.getAt(i).getName());
        // No leftover working files with that extension remain in the receive folder.
        QVERIFY(QDir(recv.path()).entryList({"*.trovanti"}, QDir::Files).isEmpty());
    }

private slots:
    void initTestCase()
    {
        // The temporary source folder must exist before makeTree writes into it.
        QVERIFY(src_.isValid());
        makeTree();
        // The embedded server of this process gets a port of its own, so tests can run side by side.
        Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(freeLoopbackPort())});
    }
    void cleanupTestCase()
    {
        // Restores the default server ports and drops the converter singleton, so later suites
        // start fresh.
        Ostrel::HttpServer::setPortCandidates(Ostrel::HttpServer::defaultPorts());
        TransFileMaker::cleanUp();
    }

    void sendDirect() { send(ParamUpload::MODE_DIRECT); }
    void sendThroughServer() { send(ParamUpload::MODE_UPLOAD); }
    void receiveDirect() { receive(Ostrel::TransferTask::MODE_DIRECT); }

    // The receive folder already holds the file offered; the sender stops before the receiver comes.
    // The receive fails, and the file stays where and as it was: nothing is moved or renamed.
    void receiveFromAGoneSenderLeavesTheFolderAsItWas()
    {
        TaskSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir recv(QDir::tempPath() + "/trovanti-transfer-recv-XXXXXX");
        QTemporaryDir src;
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        GlobalConfig::instance()->setRecvPath(recv.path());
        // A fixed modification time lets the test detect whether the existing file was rewritten
        // or touched.
        const QDateTime time = QDateTime::fromSecsSinceEpoch(1600000000);
        for (const QString& dir : {recv.path(), src.path()}) {
            QFile file(dir + "/keepme.txt");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep these bytes");
            file.close();
            // The file is reopened because setFileTime works only on an open file.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
        }

        TransferPeer peer(service.apiUrl().toStdString());
        peer.upload({(src.path() + "/keepme.txt").toStdWString()}, Ostrel::TransferTask::MODE_DIRECT);
        QTRY_VERIFY_WITH_TIMEOUT(peer.keyKnown() || peer.finished(), kWait);
        QVERIFY(peer.keyKnown());
        // Cancelling as soon as the key is known leaves a valid key whose sender is gone.
        peer.cancel();

        TransferListener listener;
        QVERIFY(
            TaskManager::instance()->runTask(ParamDownload(QString::fromStdWString(peer.key()), "", ""), &listener));
        QTRY_VERIFY_WITH_TIMEOUT(listener.finished(), kWait);
        QVERIFY(listener.finish != int(Ostrel::BaseTask::FINISHED_SUCCESS));
        // Hidden files are listed too, so a leftover hidden partial file would also fail this
        // check.
        QCOMPARE(QDir(recv.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"keepme.txt"}));
        QFile kept(recv.path() + "/keepme.txt");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep these bytes"));
        QCOMPARE(QFileInfo(kept).lastModified(), time);
    }
    void receiveThroughServer() { receive(Ostrel::TransferTask::MODE_UPLOAD); }

    // A partner key fails an ordinary receive with its terms URL, then arrives through the
    // partner-link wrapper once the terms are accepted.
    void receivePartnerLink()
    {
        TaskSandbox sandbox;
        PartnerService service;
        QVERIFY(service.start());
        QTemporaryDir recv(QDir::tempPath() + "/trovanti-transfer-recv-XXXXXX");
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        GlobalConfig::instance()->setRecvPath(recv.path());
        // The partner address reaches the tasks through the sandbox environment.
        sandbox.box().setEnv("TROVANTI_PARTNER_URL", service.partnerUrl().toUtf8());
        const QMap<QString, QByteArray> files = {{"photo.bin", pattern(300 * 1024 + 5, 7)},
                                                 {"notes.txt", "shared by link"}};
        const QString key = service.share(files);
        QVERIFY(!key.isEmpty());

        {
            TransferListener listener;
            auto* task =
                dynamic_cast<TaskDownload*>(TaskManager::instance()->runTask(ParamDownload(key, "", ""), &listener));
            QVERIFY(task);
            QTRY_VERIFY_WITH_TIMEOUT(listener.finished(), kWait);
            // Without the link-sharing wrapper, the ordinary download refuses a partner key with
            // its own error. It exposes the terms address, partner URL plus "terms", and writes
            // nothing into the receive folder.
            QCOMPARE(listener.events, QStringList({errorWord(Ostrel::DownloadTask::ERROR_LINK_SHARING_KEY),
                                                   finishWord(Ostrel::BaseTask::FINISHED_ERROR)}));
            QCOMPARE(listener.offThread, 0);
            QCOMPARE(task->getLinkSharingTermsUrl(), service.partnerUrl() + "terms");
            QVERIFY(QDir(recv.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        }

        TransferListener listener;
        // The key is passed lowercased and compared uppercased afterwards, so the partner path
        // accepts it whatever its case.
        TaskBase* task = TaskManager::instance()->runTask(ParamLinkSharingDownload(key.toLower(), "", ""), &listener);
        QVERIFY(dynamic_cast<TaskLinkSharingDownload*>(task));
        QTRY_VERIFY_WITH_TIMEOUT(listener.finished(), kWait);
        // The files come straight from the partner's URLs, this device fetching them (not the relay).
        checkTransfer(listener, recv.path(), true, files);
        QCOMPARE(listener.types.first().getType(), TransTaskType::RECV_UPLOAD);
        QCOMPARE(listener.key.toUpper(), key);
        // The partner's key carries the partner as its owner.
        QCOMPARE(listener.peerIds, QStringList({"velora"}));
        // The partner's credentials are kept for the next run.
        QVERIFY(!GlobalConfig::instance()->readRawValue("access_token").isEmpty());
    }
};

// Suite entry point; returns QTest's result for the transfer tests.
int runTransferTaskTests(int argc, char** argv)
{
    TestTransferTasks test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_transfertasks.moc"
