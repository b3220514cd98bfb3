#include <QLabel>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

#include "db/historymanager.h"
#include "endtoend.h"
#include "filemodes.h"
#include "flowsandbox.h"
#include "modalwatchdog.h"
#include "ostrel/HttpServer.h"
#include "servicerunner.h"
#include "suites.h"
#include "task/transfilemaker.h"
#include "typedreceive.h"
#include "ui/room/loadhistorycoreitem.h"
#include "ui/room/loadhistoryitem.h"
#include "ui/room/middlebarhistory.h"
#include "ui/room/topbarhistory.h"
#include "ui/shell/slavewidget.h"

using namespace EndToEnd;

namespace {

// What identifies a file on disk beyond its bytes: the same inode under the same name, the same
// modification time.
struct Identity {
    bool exists = false;
    ino_t inode = 0;
    qint64 mtimeNs = 0;
    QByteArray bytes;

    static Identity of(const QString& path)
    {
        Identity id;
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return id;
        id.exists = true;
        id.inode = st.st_ino;
        id.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        id.bytes = readBytes(path);
        return id;
    }
    bool operator==(const Identity& o) const
    {
        return exists == o.exists && inode == o.inode && mtimeNs == o.mtimeNs && bytes == o.bytes;
    }
};

QStringList listing(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

}  // namespace

// The receive folder already holds "keepme.txt"; a receive of a file of that name, started from the
// key-entry dialog in the desktop client against the real service with the terminal client sending,
// fails or is paused. The file stays exactly as it was (bytes, inode, time, name), no temporary
// name of it is left behind, and the only thing the receive may leave is its own partial file under
// a name of its own. The window or the card says why.
class TestExistingFileKept : public QObject {
    Q_OBJECT

    QTemporaryDir src_{QDir::tempPath() + "/trovanti-existingfilekept-XXXXXX"};
    static constexpr int kSize = 8 << 20;

private slots:
    void initTestCase()
    {
        clearQuitRequest();
        Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(freeLoopbackPort())});
    }
    void cleanupTestCase()
    {
        Ostrel::HttpServer::setPortCandidates(Ostrel::HttpServer::defaultPorts());
        TransFileMaker::cleanUp();
    }
    void cleanup()
    {
        SlaveWidget::cleanUp();
        ReceiveInvoker::cleanUp();
    }

    void existingFileIsUntouched_data()
    {
        QTest::addColumn<QString>("how");         // what stops the receive
        QTest::addColumn<bool>("sameFile");       // the sender offers the very file the folder holds
        QTest::addColumn<QString>("reason");      // the error the window or the card gives; empty: none
        QTest::addColumn<QString>("outcome");     // the card's outcome; empty: no card, the window says why
        QTest::addColumn<bool>("leavesPartial");  // its own partial under a free name may stay
        QTest::newRow("sender stopped before sending") << "stopped" << true << "The Sender Stopped The Transfer"
                                                       << "" << false;
        QTest::newRow("other file of the name, sender stopped midway") << "midway" << false << ""
                                                                       << "Other Party Paused" << true;
        QTest::newRow("other file of the name, paused from the card") << "paused" << false << ""
                                                                      << "Paused" << true;
        QTest::newRow("receive folder not writable")
            << "readonly" << false << "Cannot Write To The Receive Folder: No Permission"
            << "" << false;
    }
    void existingFileIsUntouched()
    {
        QFETCH(QString, how);
        QFETCH(bool, sameFile);
        QFETCH(QString, reason);
        QFETCH(QString, outcome);
        QFETCH(bool, leavesPartial);
        ModalWatchdog watchdog;
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir recv, cliData;
        struct Unlock {
            QString path;
            ~Unlock() { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
        } unlock{recv.path()};
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        GlobalConfig::instance()->setRecvPath(recv.path());
        SlaveWidget* slave = SlaveWidget::instance();
        slave->show();

        const QByteArray kept = randomBytes(96 * 1024 + 5, 31);
        const QDateTime keptTime = QDateTime::fromSecsSinceEpoch(1600000000);
        const QString keep = recv.filePath("keepme.txt");
        writeBytes(keep, kept);
        {
            QFile file(keep);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(keptTime, QFileDevice::FileModificationTime));
        }
        const Identity before = Identity::of(keep);
        QVERIFY(before.exists);

        // The sender's file: the same bytes and time (a file the receiver holds already), or another
        // file of the same name, throttled so that the receive can be stopped half way.
        const QString offered = src_.filePath(how + "/keepme.txt");
        writeBytes(offered, sameFile ? kept : randomBytes(kSize, 32));
        {
            QFile file(offered);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(sameFile ? keptTime : keptTime.addSecs(3600), QFileDevice::FileModificationTime));
        }
        auto sender =
            std::make_unique<Child>(cliBin(), QStringList{"send", "--limit-rate", "3M", offered},
                                    terminalClientEnv(sandbox.tasks.box().environment(), service, cliData.path()));
        const QString key = sender->waitFor(kKeyLine);
        QVERIFY2(!key.isEmpty(), sender->output().constData());
        if (how == "stopped") {
            sender->process.terminate();
            // The receive starts only once the sender is gone: one still winding down (its cancel
            // not yet told to the service) could be paired with the receiver.
            const int code = sender->finish(2 * kWait);
            QVERIFY2(sender->process.state() == QProcess::NotRunning, "the sender did not stop");
            QVERIFY(code != 0);
        }
        std::unique_ptr<HonourFileModes> modes;
        if (how == "readonly") {
            // The engine's threads start from this one while the file modes hold for it.
            modes = std::make_unique<HonourFileModes>();
            if (!modes->honoured())
                QSKIP("running as root without the right to drop CAP_DAC_OVERRIDE: file modes would not hold");
            QVERIFY(QFile::setPermissions(recv.path(), QFile::ReadOwner | QFile::ExeOwner));
        }

        QString error;
        bool began = false;
        {
            TypedReceive receive(key);
            QVERIFY(receive.started());
            modes.reset();
            if (how == "midway" || how == "paused") {
                QTRY_VERIFY_WITH_TIMEOUT(receive.began() || receive.ended(), kWait);
                QVERIFY2(!receive.ended(), qPrintable("ended before it began: " + receive.error()));
                // Its own partial grows under a free name; the existing file is not its partial.
                QString partial;
                QTRY_VERIFY_WITH_TIMEOUT(
                    [&] {
                        for (const QString& name : listing(recv.path()))
                            if (name.endsWith(".trovanti") && sizeOf(recv.filePath(name)) >= kSize / 8)
                                partial = name;
                        return !partial.isEmpty() || receive.ended();
                    }(),
                    kWait);
                QVERIFY2(!partial.isEmpty(), qPrintable("no partial before the end: " + receive.error()));
                QVERIFY2(partial != "keepme.txt.trovanti", "the existing file's name was taken for the partial");
                QVERIFY(Identity::of(keep) == before);
                if (how == "paused")
                    QVERIFY(receive.pause());
                else
                    sender->process.terminate();
            }
            // Under load, the end of a receive whose sender is gone can take tens of seconds.
            QTRY_VERIFY_WITH_TIMEOUT(receive.ended(), 2 * kWait);
            error = receive.error();
            began = receive.began();
            if (!began) {
                // Nothing began: the key-entry window says why and keeps the key.
                QCOMPARE(receive.dialog().errorLabel()->text(), error);
                QCOMPARE(receive.dialog().editor()->text(), key);
            }
        }
        QCOMPARE(error, reason);
        // A sender stopped before sending can still be paired for a moment when the service learns
        // of its end late (seen under load): the receive then begins and fails with the same reason.
        // Either way the folder must be as it was, which is what follows.
        const bool endedLate = how == "stopped" && began;
        if (!endedLate)
            QCOMPARE(began, !outcome.isEmpty());
        QVERIFY(QFile::setPermissions(recv.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // The existing file: same bytes, same inode, same time, under its own name.
        const Identity after = Identity::of(keep);
        QVERIFY2(after.exists, qPrintable(listing(recv.path()).join(", ")));
        QVERIFY2(after.inode == before.inode, "the existing file was replaced");
        QCOMPARE(after.mtimeNs, before.mtimeNs);
        QVERIFY2(after.bytes == before.bytes, "the existing file's bytes changed");
        // Nothing else but the receive's own partial (and its record of the source).
        QStringList others = listing(recv.path());
        others.removeOne("keepme.txt");
        for (const QString& name : others) {
            QVERIFY2(!name.startsWith("keepme.txt"), qPrintable("left behind: " + name));
            QVERIFY2(leavesPartial && name.startsWith("keepme(") &&
                         (name.endsWith(".txt.trovanti") || name.endsWith(".txt.trovanti.source")),
                     qPrintable("left behind: " + name));
        }

        if (began && !endedLate) {
            // The transfer's card in the sender's room says how it ended, and why.
            QList<LoadHistoryItem*> cards;
            QTRY_VERIFY_WITH_TIMEOUT((cards = slave->findChildren<LoadHistoryItem*>()).size() == 1, kWait);
            LoadHistoryItem* card = cards.first();
            QCOMPARE(card->core()->topBar()->outcomeText(), outcome);
            const auto* label = card->core()->middleBar()->findChild<QLabel*>("failureReason");
            QCOMPARE(label ? label->text() : QString(), reason);
        }

        if (how == "paused") {
            // The sender still waits: the same key again finishes the other file under its own name.
            QCOMPARE(sender->process.state(), QProcess::Running);
            TypedReceive again(key);
            QVERIFY(again.started());
            QTRY_VERIFY_WITH_TIMEOUT(again.ended(), kWait);
            QVERIFY2(again.error().isEmpty(), qPrintable(again.error()));
            QCOMPARE(sender->finish(), 0);
            QCOMPARE(listing(recv.path()), (QStringList{"keepme(1).txt", "keepme.txt"}));
            QVERIFY(readBytes(recv.filePath("keepme(1).txt")) == readBytes(offered));
            QVERIFY(Identity::of(keep) == before);
        }
        QVERIFY2(watchdog.ended().isEmpty(), qPrintable(watchdog.ended().join(", ")));
    }
};

int runExistingFileKeptTests(int argc, char** argv)
{
    TestExistingFileKept test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_existingfilekept.moc"
