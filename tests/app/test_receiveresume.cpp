#include <QLineEdit>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>

#include "endtoend.h"
#include "flowsandbox.h"
#include "modalhelper.h"
#include "modalwatchdog.h"
#include "ostrel/HttpServer.h"
#include "servicerunner.h"
#include "suites.h"
#include "typedreceive.h"
#include "task/repeatertransfer.h"
#include "task/transfilemaker.h"
#include "ui/room/cardtextbutton.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/room/loadhistoryitem.h"
#include "ui/receive/receiveinvoker.h"
#include "ui/receive/receiver.h"
#include "ui/receive/receivewidget.h"
#include "ui/shell/slavewidget.h"
#include "ui/room/topbarhistory.h"
#include "ui/room/transtaskcoreitem.h"
#include "ui/room/transtaskitem.h"
#include "ui/room/loadhistorycoreitem.h"

using namespace EndToEnd;

namespace {

int entries(TransTaskType::Type type, HistoryContain::TransResult result)
{
    QSqlQuery query;
    query.prepare("SELECT COUNT(*) FROM MAIN WHERE TYPE=? AND RESULT=?");
    query.addBindValue(int(type));
    query.addBindValue(int(result));
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

}  // namespace

// Receives that stop half way and are taken up again, in the desktop client against the real service
// with the terminal client sending: a paused direct receive continues where it stopped, and a
// partial left by one sender is never continued with another sender's file of the same name.
class TestReceiveResume : public QObject {
    Q_OBJECT

    QTemporaryDir src_{QDir::tempPath() + "/trovanti-receiveresume-XXXXXX"};
    static constexpr int kSize = 8 << 20;

    // A direct send of `path` by the terminal client (its own device), throttled so that a receive
    // can be paused half way; the key.
    QString send(Child*& sender, const QString& path, const QString& dataDir, const ServiceRunner& service,
                 const QStringList& extra = {"--limit-rate", "3M"})
    {
        sender = new Child(cliBin(), QStringList{"send"} + extra + QStringList{path},
                           terminalClientEnv(QProcessEnvironment::systemEnvironment(), service, dataDir));
        return sender->waitFor(kKeyLine);
    }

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

    // "Pause" on the live card, then the same key again: the sender has waited, the bytes continue
    // from the partial file, and the file is bit-exact.
    void pausedDirectReceiveResumes()
    {
        ModalWatchdog watchdog;
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir recv, cliData;
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        GlobalConfig::instance()->setRecvPath(recv.path());
        SlaveWidget* slave = SlaveWidget::instance();
        slave->show();
        const QByteArray content = randomBytes(kSize, 5);
        writeBytes(src_.filePath("paused/movie.bin"), content);

        Child* rawSender = nullptr;
        const QString key = send(rawSender, src_.filePath("paused/movie.bin"), cliData.path(), service);
        std::unique_ptr<Child> sender(rawSender);
        QVERIFY2(!key.isEmpty(), sender->output().constData());
        const QString partial = recv.filePath("movie.bin.trovanti");
        qint64 held = 0;
        {
            TypedReceive first(key);
            QVERIFY(first.started());
            QTRY_VERIFY_WITH_TIMEOUT(sizeOf(partial) >= kSize / 4 || first.ended(), kWait);
            QVERIFY2(!first.ended(), qPrintable("ended before the pause: " + first.error()));
            QVERIFY(first.pause());
            QTRY_VERIFY_WITH_TIMEOUT(first.ended(), kWait);
            held = sizeOf(partial);
        }
        QVERIFY2(held >= kSize / 4 && held < kSize, qPrintable(QString::number(held)));
        QVERIFY(!QFileInfo::exists(recv.filePath("movie.bin")));
        // The room shows the paused transfer; the sender waits for the receiver to come back.
        QTRY_COMPARE_WITH_TIMEOUT(entries(TransTaskType::RECV_DIRECT, HistoryContain::RESULT_SELF_CANCEL), 1, kWait);
        QList<LoadHistoryItem*> cards;
        QTRY_VERIFY((cards = slave->findChildren<LoadHistoryItem*>()).size() == 1);
        QCOMPARE(cards.first()->core()->topBar()->outcomeText(), QString("Paused"));
        QCOMPARE(sender->process.state(), QProcess::Running);

        TypedReceive again(key);
        QVERIFY(again.started());
        QTRY_VERIFY_WITH_TIMEOUT(again.ended(), kWait);
        QVERIFY2(again.error().isEmpty(), qPrintable(again.error()));
        // Only what was missing moved (the last piece held is fetched again to prove the partial).
        QVERIFY2(again.lowestDone() >= held - (1 << 20),
                 qPrintable(QString("resumed at %1 of %2 held").arg(again.lowestDone()).arg(held)));
        QVERIFY(readBytes(recv.filePath("movie.bin")) == content);
        QCOMPARE(QDir(recv.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"movie.bin"});
        QCOMPARE(sender->finish(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(entries(TransTaskType::RECV_DIRECT, HistoryContain::RESULT_SUCCESS), 1, kWait);
        QVERIFY2(watchdog.ended().isEmpty(), qPrintable(watchdog.ended().join(", ")));
    }

    // A partial file left by one sender, then another sender's file of the same name: the partial
    // and its source record stay as they are, the new file lands under a free name, bit-exact; the
    // first sender's file then continues its own partial.
    void partialOfAnotherSourceIsLeftAlone()
    {
        ModalWatchdog watchdog;
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir recv, firstData, secondData;
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        GlobalConfig::instance()->setRecvPath(recv.path());
        SlaveWidget::instance()->show();
        // Same name, same size, same time, and even the same first megabyte.
        const QByteArray firstContent = randomBytes(kSize, 11);
        QByteArray secondContent = randomBytes(kSize, 12);
        secondContent.replace(0, 1 << 20, firstContent.left(1 << 20));
        writeBytes(src_.filePath("first/same.bin"), firstContent);
        writeBytes(src_.filePath("second/same.bin"), secondContent);
        const QDateTime time = QDateTime::fromSecsSinceEpoch(1700000000);
        for (const char* path : {"first/same.bin", "second/same.bin"}) {
            QFile file(src_.filePath(path));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
        }

        Child* rawFirst = nullptr;
        const QString firstKey = send(rawFirst, src_.filePath("first/same.bin"), firstData.path(), service);
        std::unique_ptr<Child> firstSender(rawFirst);
        QVERIFY2(!firstKey.isEmpty(), firstSender->output().constData());
        const QString partial = recv.filePath("same.bin.trovanti");
        {
            TypedReceive paused(firstKey);
            QVERIFY(paused.started());
            QTRY_VERIFY_WITH_TIMEOUT(sizeOf(partial) >= kSize / 4 || paused.ended(), kWait);
            QVERIFY2(!paused.ended(), qPrintable("ended before the pause: " + paused.error()));
            QVERIFY(paused.pause());
            QTRY_VERIFY_WITH_TIMEOUT(paused.ended(), kWait);
        }
        const QStringList before = QDir(recv.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(before, (QStringList{"same.bin.trovanti", "same.bin.trovanti.source"}));
        const QByteArray held = readBytes(partial);
        const QByteArray record = readBytes(partial + ".source");
        const QDateTime heldTime = QFileInfo(partial).lastModified();
        QVERIFY(held.size() >= kSize / 4 && held.size() < kSize);

        Child* rawSecond = nullptr;
        const QString secondKey = send(rawSecond, src_.filePath("second/same.bin"), secondData.path(), service, {});
        std::unique_ptr<Child> secondSender(rawSecond);
        QVERIFY2(!secondKey.isEmpty(), secondSender->output().constData());
        {
            TypedReceive other(secondKey);
            QVERIFY(other.started());
            QTRY_VERIFY_WITH_TIMEOUT(other.ended(), kWait);
            QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        }
        QCOMPARE(secondSender->finish(), 0);
        // The first sender's partial is untouched: bytes, record and time.
        QVERIFY(readBytes(partial) == held);
        QCOMPARE(readBytes(partial + ".source"), record);
        QCOMPARE(QFileInfo(partial).lastModified(), heldTime);
        QVERIFY(!QFileInfo::exists(recv.filePath("same.bin")));
        QStringList landed = QDir(recv.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : before)
            landed.removeOne(name);
        QCOMPARE(landed.size(), 1);
        QVERIFY2(landed.first().endsWith(".bin") && landed.first() != "same.bin", qPrintable(landed.first()));
        QVERIFY(readBytes(recv.filePath(landed.first())) == secondContent);

        // The first sender still waits: its key takes up its own partial and ends bit-exact.
        QCOMPARE(firstSender->process.state(), QProcess::Running);
        {
            TypedReceive resumed(firstKey);
            QVERIFY(resumed.started());
            QTRY_VERIFY_WITH_TIMEOUT(resumed.ended(), kWait);
            QVERIFY2(resumed.error().isEmpty(), qPrintable(resumed.error()));
            QVERIFY2(resumed.lowestDone() >= held.size() - (1 << 20),
                     qPrintable(QString("resumed at %1 of %2 held").arg(resumed.lowestDone()).arg(held.size())));
        }
        QVERIFY(readBytes(recv.filePath("same.bin")) == firstContent);
        QStringList after = QDir(recv.path()).entryList(QDir::Files | QDir::Hidden);
        after.sort();
        QStringList expected{landed.first(), "same.bin"};
        expected.sort();
        QCOMPARE(after, expected);
        QCOMPARE(firstSender->finish(), 0);
        QVERIFY2(watchdog.ended().isEmpty(), qPrintable(watchdog.ended().join(", ")));
    }
};

int runReceiveResumeTests(int argc, char** argv)
{
    TestReceiveResume test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_receiveresume.moc"
