/*
 * Checks end to end that a key send fails on the sender's side, with the receiver's reason, when
 * the receiver cannot store the files. The test starts the service and opens a waiting window that
 * registers a key and runs the send. It then starts the terminal client as a child process to
 * receive into a folder whose write bits are removed, either before the transfer or while it runs.
 * The sender's signals are captured into local variables, and a modal helper reads and closes any
 * message box. Afterwards the stored history entry is checked, and so is either the window's
 * message or the history card that replaces the live card.
 */
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

#include "endtoend.h"
#include "flowsandbox.h"
#include "modalhelper.h"
#include "modalwatchdog.h"
#include "ostrel/HttpServer.h"
#include "servicerunner.h"
#include "suites.h"
#include "task/transfilemaker.h"
#include "ui/room/loadhistorycoreitem.h"
#include "ui/room/loadhistoryitem.h"
#include "ui/room/middlebarhistory.h"
#include "ui/send/sender.h"
#include "ui/send/sendinvoker.h"
#include "ui/shell/slavewidget.h"
#include "ui/send/waitrecverwidget.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/room/topbarhistory.h"
#include "ui/room/transtaskitem.h"

using namespace EndToEnd;

// The desktop client sends by key; the terminal client receives into a folder it may not write.
// The sender's card does not say "Done": it fails, with the receiver's reason, and so does the
// history card that replaces it.
class TestSenderOutcome : public QObject {
    Q_OBJECT

    QTemporaryDir src_{QDir::tempPath() + "/trovanti-senderoutcome-XXXXXX"};

    // The terminal client's command for a receive into `folder`, run so that file modes hold for it
    // even when the tests run as root (without the capability that overrides them).
    static bool receiveCommand(const QString& key, const QString& folder, QString& program, QStringList& args)
    {
        // The plain command is built first; under root it becomes the command that setpriv runs.
        args = QStringList{"receive", key, "-o", folder};
        program = cliBin();
        // A process that is not root is already bound by file modes, so the plain command is
        // enough.
        if (::geteuid() != 0)
            return true;
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        // As root without setpriv the override capabilities cannot be dropped, so false tells the
        // caller to skip.
        if (setpriv.isEmpty())
            return false;
        // Removes dac_override and dac_read_search from both the bounding and the inheritable
        // sets, so even a root child is refused writes by mode bits; the original program and its
        // arguments follow as setpriv's command.
        args = QStringList{"--bounding-set=-dac_override,-dac_read_search", "--inh-caps=-dac_override,-dac_read_search",
                           program} +
               args;
        program = setpriv;
        return true;
    }

private slots:
    void initTestCase()
    {
        clearQuitRequest();
        // The large file is 1 << 20 bytes (1 MiB), big enough that the midway row can lock the
        // folder while its bytes are still arriving.
        writeBytes(src_.filePath("big.bin"), randomBytes(1 << 20, 41));
        writeBytes(src_.filePath("late/late.txt"), "thirteen byte");
        // Pins the HTTP server to one free loopback port; cleanupTestCase restores the default
        // candidates.
        Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(freeLoopbackPort())});
    }
    void cleanupTestCase()
    {
        Ostrel::HttpServer::setPortCandidates(Ostrel::HttpServer::defaultPorts());
        TransFileMaker::cleanUp();
    }
    void cleanup()
    {
        // Runs after each row, so the second row does not start from the first row's room shell or
        // send invoker.
        SlaveWidget::cleanUp();
        SendInvoker::cleanUp();
    }

    void receiverCannotWrite_data()
    {
        QTest::addColumn<bool>("midway");  // made read-only while the bytes move, else before
        QTest::newRow("receive folder read-only") << false;
        QTest::newRow("folder made read-only during the transfer") << true;
    }
    void receiverCannotWrite()
    {
        QFETCH(bool, midway);
        QString program;
        QStringList args;
        // This call only learns whether the receive can be confined; the real command is built
        // again once the key is known.
        if (!receiveCommand("000000", "/", program, args))
            QSKIP("running as root without setpriv: file modes would not stop the receiver");
        ModalWatchdog watchdog;
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        SlaveWidget* slave = SlaveWidget::instance();
        slave->show();
        QTemporaryDir recv, cliData;
        // Gives the owner full rights back when the test leaves, including an early return from a
        // failed check, so the temporary folder can be removed; being declared after recv, it is
        // destroyed before recv.
        struct Unlock {
            QString path;
            ~Unlock()
            {
                QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            }
        } unlock{recv.path()};
        auto lock = [&recv] {
            // Keeps read and execute but drops every write bit, so the receiver can enter the
            // folder but cannot create files in it.
            return QFile::setPermissions(recv.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
        };
        if (!midway)
            QVERIFY(lock());

        // The send window the user starts a key send with; it runs the send itself.
        QPointer<WaitRecverWidget> wait = new WaitRecverWidget(
            TransFileMaker::instance()->convert(QStringList{src_.filePath("big.bin"), src_.filePath("late")}));
        // The window deletes itself on close, which turns the QPointer null; the first row relies
        // on that.
        wait->setAttribute(Qt::WA_DeleteOnClose);
        wait->show();
        QTRY_VERIFY_WITH_TIMEOUT(!wait->key().isEmpty(), kWait);
        const QString key = wait->key().remove(' ');
        QPointer<Sender> sender = wait->sender();
        QVERIFY(sender);
        bool done = false;
        QString failure;
        int historyId = -1;
        QPointer<TransTaskItem> live;
        // The live card is taken when the transfer begins, so the test can later see it removed.
        connect(sender, &Sender::beginTrans, this, [&] { live = sender->card(); });
        // Both endTrans and error record the history id, so the stored entry can be checked
        // whichever one fires.
        connect(sender, &Sender::endTrans, this, [&] {
            done = true;
            historyId = sender->historyID();
        });
        connect(sender, &Sender::error, this, [&](const QString& text) {
            failure = text;
            historyId = sender->historyID();
        });
        QString told;
        // Each message box is read and then closed with its close button; told stays empty if none
        // appears.
        ModalHelper<CustomPopUpWidget> message([&told](CustomPopUpWidget* box) {
            told = box->text();
            box->closeButton()->click();
        });

        QVERIFY(receiveCommand(key, recv.path(), program, args));
        // Slow enough that the folder can be locked while the first file's bytes arrive.
        if (midway)
            args << "--limit-rate"
                 << "256K";
        Child receiver(program, args, terminalClientEnv(sandbox.tasks.box().environment(), service, cliData.path()));
        QVERIFY(receiver.process.waitForStarted(kWait));
        if (midway) {
            // Waits until at least 128 KiB of the partial file exist or the receiver has stopped;
            // a receiver that stopped this early fails the next check, and its output is printed.
            QTRY_VERIFY_WITH_TIMEOUT(sizeOf(recv.filePath("big.bin.trovanti")) >= 128 * 1024 ||
                                         receiver.process.state() != QProcess::Running,
                                     kWait);
            QVERIFY2(receiver.process.state() == QProcess::Running, receiver.output().constData());
            QVERIFY(lock());
        }
        const int status = receiver.finish(kWait);
        // The receiver must exit with a nonzero status other than -1, and its output must name the
        // permission error.
        QVERIFY2(status != 0 && status != -1, receiver.output().constData());
        QVERIFY2(receiver.output().contains("permission denied"), receiver.output().constData());

        // Waiting for either outcome lets a wrongly reported success fail with a clear message
        // instead of a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(done || !failure.isEmpty(), kWait);
        QVERIFY2(!done, "the sender reported success although the receiver could not store the files");
        QCOMPARE(failure, QString("The Receiver Could Not Store The Files: No Permission"));
        QVERIFY(!QFileInfo::exists(recv.filePath("big.bin")));
        QVERIFY(historyId > 0);
        QCOMPARE(int(HistoryManager::instance()->read(historyId).getResult()), int(HistoryContain::RESULT_FAILED));
        if (!midway) {
            // Nothing began: the send window says why.
            QTRY_COMPARE_WITH_TIMEOUT(told, failure, kWait);
            QTRY_VERIFY(!wait);
            return;
        }
        // The transfer had begun: its live card gives way to a failed history card with the reason.
        QVERIFY(told.isEmpty());
        // Once the transfer had begun, no message box appears; the live card is removed and
        // exactly one history card takes its place.
        QTRY_VERIFY(!live);
        QList<LoadHistoryItem*> cards;
        QTRY_VERIFY_WITH_TIMEOUT((cards = slave->findChildren<LoadHistoryItem*>()).size() == 1, kWait);
        LoadHistoryItem* card = cards.first();
        QCOMPARE(card->getID(), historyId);
        QCOMPARE(card->core()->topBar()->outcomeText(), QString("Fail"));
        // The reason label is found by its object name.
        const auto* reason = card->core()->middleBar()->findChild<QLabel*>("failureReason");
        QVERIFY2(reason, "the failed card gives no reason");
        QCOMPARE(reason->text(), failure);
        // Fails if any modal window was left unanswered.
        QVERIFY2(watchdog.ended().isEmpty(), qPrintable(watchdog.ended().join(", ")));
    }
};

// Entry point for the suite runner; it returns the result of qExec.
int runSenderOutcomeTests(int argc, char** argv)
{
    TestSenderOutcome test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_senderoutcome.moc"
