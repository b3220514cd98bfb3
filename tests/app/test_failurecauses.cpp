#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include "db/historymanager.h"
#include "flowsandbox.h"
#include "modalhelper.h"
#include "ostrel/HttpServer.h"
#include "sandbox.h"
#include "servicerunner.h"
#include "suites.h"
#include "task/transfilemaker.h"
#include "transferpeer.h"
#include "ui/room/bottombarhistory.h"
#include "ui/room/bottombartranstask.h"
#include "ui/share/downloadcountlabel.h"
#include "ui/failurereason.h"
#include "ui/room/historyoutcome.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/room/loadhistorycoreitem.h"
#include "ui/room/loadhistoryitem.h"
#include "ui/room/middlebarhistory.h"
#include "ui/receive/receiveinvoker.h"
#include "ui/receive/receiver.h"
#include "ui/room/resumebar.h"
#include "ui/send/sender.h"
#include "ui/send/sendinvoker.h"
#include "ui/share/shareview.h"
#include "ui/room/transtaskcoreitem.h"
#include "ui/room/transtaskitem.h"
#include "ui/send/waitrecverwidget.h"

namespace {
const int kWait = 30000;
}  // namespace

// Every failure says what happened: the texts per cause, the countdown of the key's real
// lifetime, and a transfer cut off by the service shows its failed card, with its reason and its
// way to carry on, while the program runs.
class TestFailureCauses : public QObject {
    Q_OBJECT

    QTemporaryDir src_{QDir::tempPath() + "/trovanti-failurecauses-XXXXXX"};

private slots:
    void initTestCase()
    {
        clearQuitRequest();
        writeFile(src_.filePath("note.txt"), "a note\n");
        Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(freeLoopbackPort())});
    }
    void cleanupTestCase()
    {
        Ostrel::HttpServer::setPortCandidates(Ostrel::HttpServer::defaultPorts());
        TransFileMaker::cleanUp();
    }
    void cleanup()
    {
        ShareView::cleanUp();
        SendInvoker::cleanUp();
        ReceiveInvoker::cleanUp();
    }

    // The engine's codes in words, per side; the texts the screens already had stay.
    void textPerCause_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("receiving");
        QTest::addColumn<int>("expiredSecondsAgo");  // 0: the key's end is not known
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown key") << 532 << true << 0 << "Invalid Key";
        QTest::newRow("expired key, receiving") << 532 << true << 5 << "The Key(123456) Has Expired";
        QTest::newRow("key nobody took") << 532 << false << 0 << "The Key(123456) Has Expired";
        QTest::newRow("expired key, said by the service") << 540 << true << 0 << "The Key(123456) Has Expired";
        QTest::newRow("service down") << 515 << true << 0 << "Network Error";
        QTest::newRow("service down, sending") << 515 << false << 0 << "Network Error";
        QTest::newRow("disk full") << 534 << true << 0 << "Not Enough Disk Space In The Receive Folder";
        QTest::newRow("folder not writable") << 533 << true << 0 << "The Receive Folder Cannot Be Written";
        QTest::newRow("file to send gone") << 533 << false << 0 << "A File To Send No Longer Exists";
        QTest::newRow("unsafe name") << 535 << true << 0
                                     << "A File Name Was Refused Because It Leads Outside The Receive Folder";
        QTest::newRow("no permission") << 538 << true << 0 << "Cannot Write To The Receive Folder: No Permission";
        QTest::newRow("read-only") << 539 << true << 0 << "Cannot Write To The Receive Folder: It Is Read-Only";
        QTest::newRow("receiver's disk full")
            << 526 << false << 0 << "The Receiver Could Not Store The Files: Disk Full";
        QTest::newRow("receiver no permission")
            << 527 << false << 0 << "The Receiver Could Not Store The Files: No Permission";
        QTest::newRow("receiver read-only") << 528 << false << 0 << "The Receiver Could Not Store The Files: Read-Only";
        QTest::newRow("never confirmed") << 529 << false << 0 << "The Receiver Never Confirmed The Files";
        QTest::newRow("not put in place") << 537 << true << 0 << "A Received File Could Not Be Put In Place";
        QTest::newRow("sender stopped") << 524 << true << 0 << "The Sender Stopped The Transfer";
        QTest::newRow("receiver stopped") << 524 << false << 0 << "The Receiver Stopped The Transfer";
        QTest::newRow("connection lost") << 522 << true << 0 << "The Connection To The Other Device Was Lost";
        QTest::newRow("too many tries") << 519 << true << 0 << "Too Many Attempts, Please Try Again Later";
        QTest::newRow("no cause") << 0 << true << 0 << "";
    }
    void textPerCause()
    {
        QFETCH(int, code);
        QFETCH(bool, receiving);
        QFETCH(int, expiredSecondsAgo);
        QFETCH(QString, text);
        const QDateTime expiry =
            expiredSecondsAgo > 0 ? QDateTime::currentDateTime().addSecs(-expiredSecondsAgo) : QDateTime();
        QCOMPARE(FailureReason::transfer(code, receiving ? FailureReason::Receiving : FailureReason::Sending, "123456",
                                         expiry),
                 text);
    }

    // A history entry keeps its cause; its card says it under the progress.
    void historyCardShowsTheCause()
    {
        FlowSandbox sandbox;
        TransFileStateList files;
        files.add(TransFileState("0", src_.filePath("note.txt"), "note.txt", 7, 3, TransFileState::STAT_OTHER));
        HistoryContain failed(TransTaskType(TransTaskType::RECV_HYBRID), HistoryContain::RESULT_FAILED, files,
                              QDateTime::currentDateTime(),
                              HistoryKeyInfo("654321", "", QDateTime::currentDateTime().addSecs(600), false));
        failed.setPeerDev("peer-a");
        failed.setErrorCode(534);
        const int id = HistoryManager::instance()->write(failed);
        QVERIFY(id > 0);
        const HistoryContain stored = HistoryManager::instance()->read(id);
        QCOMPARE(stored.getErrorCode(), 534);
        QCOMPARE(HistoryOutcome::cause(stored), QString("Not Enough Disk Space In The Receive Folder"));
        LoadHistoryItem card(stored);
        const QLabel* reason = card.core()->middleBar()->findChild<QLabel*>("failureReason");
        QVERIFY(reason);
        QCOMPARE(reason->text(), QString("Not Enough Disk Space In The Receive Folder"));
    }

    // A live card whose bytes stopped moving shows no rate from before; one whose bytes are all
    // there but whose transfer has not ended says that it waits for the confirmation.
    void liveCardDropsAStaleRate()
    {
        const QString path = src_.filePath("note.txt");
        TransFileStateList list;
        list.add(TransFileState("n", path, "note.txt", 4 << 20, 0, TransFileState::STAT_NOT_STARTED));
        TransTaskItem card("peer", TransTaskType::RECV_DIRECT, list);
        card.show();
        BottomBarTransTask* bottom = card.core()->bottomBar();
        // Bytes arriving steadily for a while give a rate.
        bool rated = false;
        for (int step = 1; step <= 30 && !rated; ++step) {
            card.sendState(
                TransFileState("n", path, "note.txt", 4 << 20, step * (64 << 10), TransFileState::STAT_ACTIVE));
            QTest::qWait(100);
            rated = bottom->rateRouteText().contains("/s");
        }
        QVERIFY2(rated, qPrintable(bottom->rateRouteText()));
        // Nothing moves for a while: the rate goes.
        QTRY_VERIFY_WITH_TIMEOUT(!bottom->rateRouteText().contains("/s"), 6000);
        QVERIFY2(bottom->rateRouteText().contains("Stalled"), qPrintable(bottom->rateRouteText()));
        card.sendState(TransFileState("n", path, "note.txt", 4 << 20, 4 << 20, TransFileState::STAT_ACTIVE));
        QTRY_VERIFY2(bottom->rateRouteText().startsWith("Waiting For Confirmation"),
                     qPrintable(bottom->rateRouteText()));
        QVERIFY(!bottom->rateRouteText().contains("/s"));
    }

    // A share's card says how often its files were downloaded, as the service counts it.
    void shareCardCountsDownloads()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        TransferPeer owner(service.apiUrl().toStdString());
        owner.upload({src_.filePath("note.txt").toStdWString()}, Ostrel::TransferTask::MODE_UPLOAD);
        QTRY_VERIFY_WITH_TIMEOUT(owner.finished(), kWait);
        QCOMPARE(owner.finish(), int(Ostrel::BaseTask::FINISHED_SUCCESS));
        const QString key = QString::fromStdWString(owner.key());

        DownloadCountLabel before(key, 3600);
        QTRY_COMPARE_WITH_TIMEOUT(before.count(), 0, kWait);
        QCOMPARE(before.text(), QString("Downloaded 0 Times"));
        QTemporaryDir recv;
        TransferPeer fetcher(service.apiUrl().toStdString());
        fetcher.download(key.toStdWString(), recv.path().toStdWString());
        QTRY_VERIFY_WITH_TIMEOUT(fetcher.finished(), kWait);
        QCOMPARE(fetcher.finish(), int(Ostrel::BaseTask::FINISHED_SUCCESS));
        DownloadCountLabel after(key, 3600);
        QTRY_COMPARE_WITH_TIMEOUT(after.count(), 1, kWait);
        QCOMPARE(after.text(), QString("Downloaded 1 Time"));
        // An expired share is not asked about.
        DownloadCountLabel expired(key, 0);
        QTest::qWait(200);
        QCOMPARE(expired.count(), -1);
        QVERIFY(expired.text().isEmpty());
    }

    // The waiting window counts down what the service gave the key, not a fixed ten minutes.
    void countdownFollowsTheKeysLifetime()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start({"--key-ttl", "45"}));
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        QPointer<WaitRecverWidget> wait =
            new WaitRecverWidget(TransFileMaker::instance()->convert(QStringList{src_.filePath("note.txt")}));
        wait->show();
        QTRY_VERIFY_WITH_TIMEOUT(!wait->key().isEmpty(), kWait);
        QVERIFY2(wait->remainingSeconds() <= 45 && wait->remainingSeconds() >= 35,
                 qPrintable(QString::number(wait->remainingSeconds())));
        QVERIFY2(wait->expiryText().contains(">00:4") || wait->expiryText().contains(">00:3"),
                 qPrintable(wait->expiryText()));
        const int first = wait->remainingSeconds();
        QTRY_VERIFY_WITH_TIMEOUT(wait->remainingSeconds() < first, 3000);
        ModalHelper<CustomPopUpWidget> yes([](CustomPopUpWidget* box) { box->answer(1); });
        wait->close();
        QTRY_VERIFY_WITH_TIMEOUT(!wait, kWait);
    }

    // A receive of a key whose end the device knew, after that end: "expired", not "invalid".
    void expiredKnownKeyIsCalledExpired()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir recv;
        GlobalConfig::instance()->setRecvPath(recv.path());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        Receiver* receiver = ReceiveInvoker::instance()->create("314159", "from a toast");
        receiver->setKeyExpiry(QDateTime::currentDateTime().addSecs(-30));
        QSignalSpy errors(receiver, &Receiver::error);
        receiver->run();
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kWait);
        QCOMPARE(errors.first().first().toString(), QString("The Key(314159) Has Expired"));
    }

    // The service dies while a 24-hour share uploads: within seconds the share's live card gives
    // way to its failed card, which says why and offers "Reupload"; nothing waits for a restart.
    void serviceGoneMidTransferShowsTheFailedCard()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        // Large enough that the upload is still under way when the service is killed.
        QTemporaryDir big;
        const QString path = big.filePath("big.bin");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(qint64(768) << 20));
        }
        ShareView* view = ShareView::instance();
        Sender* sender =
            SendInvoker::instance()->create(TransFileMaker::instance()->convert(QStringList{path}), true, QString());
        QStringList errors;
        connect(sender, &Sender::error, this, [&errors](const QString& text) { errors << text; });
        QElapsedTimer sinceKill;
        connect(sender, &Sender::beginTrans, this, [&] {
            service.kill();
            sinceKill.start();
        });
        sender->run();
        QTRY_VERIFY_WITH_TIMEOUT(sinceKill.isValid(), kWait);
        QList<LoadHistoryItem*> cards;
        QTRY_VERIFY_WITH_TIMEOUT((cards = view->findChildren<LoadHistoryItem*>()).size() == 1, 2 * kWait);
        const qint64 tookMs = sinceKill.elapsed();
        // The channel tries a refused connection for ten seconds, then the report to the service is
        // tried three times (0, 1 and 2 s apart): some 13 s on a quiet machine. The bound is for a
        // send that would wait out the key's life or the report's long time-out instead.
        QVERIFY2(tookMs < 45000, qPrintable(QString::number(tookMs)));
        QVERIFY(!view->isTransTask());
        LoadHistoryItem* card = cards.first();
        QCOMPARE(card->getTaskType(), int(TransTaskType::SEND_UPLOAD));
        const QLabel* reason = card->core()->middleBar()->findChild<QLabel*>("failureReason");
        QVERIFY2(reason, qPrintable(QString("error code %1, messages: %2")
                                        .arg(HistoryManager::instance()->read(card->getID()).getErrorCode())
                                        .arg(errors.join(" / "))));
        QVERIFY2(reason->text() == "Network Error" || reason->text() == "The Connection To The Other Device Was Lost",
                 qPrintable(reason->text()));
        QCOMPARE(errors, QStringList{reason->text()});
        ResumeBar* resume = card->core()->bottomBar()->resumeBar();
        QVERIFY(resume);
        QVERIFY(resume->isButtonVisible());
        QCOMPARE(resume->buttonText(), QString("Reupload"));
    }
};

int runFailureCausesTests(int argc, char** argv)
{
    TestFailureCauses test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_failurecauses.moc"
