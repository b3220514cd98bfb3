/*
 * End-to-end Qt Test against the real service: a terminal client process pushes a key to this
 * desktop, and the test clicks the toast and then the offer's Receive button. It runs once in
 * upload mode and once in direct mode. offersIn finds the offer cards in a device's room, and
 * successfulEntries counts successful history rows by SQL. initTestCase writes the source tree and
 * pins the HTTP server to one free port, and cleanupTestCase puts back the default ports. Each run
 * ends by cleaning up the UI singletons so that the next data row builds fresh ones.
 */
#include <QSqlQuery>
#include <QtTest>

#include "core/recptkeylistener.h"
#include "ui/receive/recvfolderchecker.h"
#include "core/safeappcloser.h"
#include "core/updatechecker.h"
#include "endtoend.h"
#include "flowsandbox.h"
#include "modalhelper.h"
#include "modalwatchdog.h"
#include "ostrel/HttpServer.h"
#include "servicerunner.h"
#include "suites.h"
#include "task/transfilemaker.h"
#include "ui/room/cardtextbutton.h"
#include "ui/account/loginoutmanager.h"
#include "ui/shell/mainwidget.h"
#include "ui/room/notificationitem.h"
#include "ui/receive/receiveinvoker.h"
#include "ui/receive/receiver.h"
#include "ui/send/sendinvoker.h"
#include "ui/room/slavedevview.h"
#include "ui/room/slaveviewlist.h"
#include "ui/shell/slavewidget.h"
#include "ui/toast/toast.h"
#include "ui/toast/toastmanager.h"
#include "ui/shell/traycreator.h"

using namespace EndToEnd;

namespace {

// Returns an empty list when the device has no room. Only items that cast to NotificationItem are
// counted.
QList<NotificationItem*> offersIn(SlaveWidget* slave, const QString& devID)
{
    QList<NotificationItem*> found;
    if (SlaveDevView* room = slave->room(devID)) {
        for (CustomItem* item : room->list()->getItemList()) {
            if (auto* card = qobject_cast<NotificationItem*>(item))
                found << card;
        }
    }
    return found;
}

int successfulEntries(TransTaskType::Type type)
{
    QSqlQuery query;
    query.prepare("SELECT COUNT(*) FROM MAIN WHERE TYPE=? AND RESULT=?");
    query.addBindValue(int(type));
    query.addBindValue(int(HistoryContain::RESULT_SUCCESS));
    // Gives -1 when the query fails or returns no row, so a broken query does not look like zero
    // entries.
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

}  // namespace

// Another device pushes a key to this desktop through the real service: the toast appears, a click
// on it opens the sender's room, "Receive" on the offer there takes the files, and they are on disk
// exactly as they were sent.
class TestPushedReceive : public QObject {
    Q_OBJECT

    QTemporaryDir src_{QDir::tempPath() + "/trovanti-pushedreceive-XXXXXX"};

private slots:
    // Three files in all, matching the file count the toast must show. The sizes are not multiples
    // of 1024.
    void initTestCase()
    {
        clearQuitRequest();
        writeBytes(src_.filePath("notes.txt"), "pushed from the terminal\n");
        writeBytes(src_.filePath("Album/sub/photo.raw"), randomBytes(300 * 1024 + 3, 1));
        writeBytes(src_.filePath("Album/big.bin"), randomBytes(3 * 1024 * 1024 + 17, 2));
        // One free loopback port as the only candidate, so the server does not take a default port
        // in use on the machine.
        Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(freeLoopbackPort())});
    }
    void cleanupTestCase()
    {
        Ostrel::HttpServer::setPortCandidates(Ostrel::HttpServer::defaultPorts());
        TransFileMaker::cleanUp();
    }

    void toastClickThenReceive_data()
    {
        QTest::addColumn<QString>("mode");
        // The column's value is passed to the client as --mode.
        QTest::newRow("through the service") << "upload";
        QTest::newRow("direct") << "direct";
    }
    void toastClickThenReceive()
    {
        QFETCH(QString, mode);
        ModalWatchdog watchdog;
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir recv, cliData;
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        GlobalConfig::instance()->setPushUrl(service.pushUrl());
        GlobalConfig::instance()->setRecvPath(recv.path());
        TrayCreator::setTrayProbe(nullptr);
        MainWidget* main = MainWidget::instance();
        main->showWindows();
        // Waits until the device is registered and the key listener has a task, because the push
        // is addressed to this device's id.
        QTRY_VERIFY_WITH_TIMEOUT(
            !GlobalConfig::instance()->getDeviceID().isEmpty() && RecptKeyListener::instance()->currentTask(), kWait);
        const QString self = GlobalConfig::instance()->getDeviceID();
        // The window is in the tray; the toast is what the user sees.
        main->hide();

        QProcessEnvironment env = terminalClientEnv(sandbox.tasks.box().environment(), service, cliData.path());
        env.insert("TROVANTI_PROFILE_NAME", "Ann's Laptop");
        Child cli(cliBin(), {"send", "--mode", mode, "--to", self, src_.filePath("notes.txt"), src_.filePath("Album")},
                  env);
        const QString key = cli.waitFor(kKeyLine);
        QVERIFY2(!key.isEmpty(), cli.output().constData());

        // Exactly one toast, from the single push.
        QTRY_COMPARE_WITH_TIMEOUT(ToastManager::instance()->toasts().size(), 1, kWait);
        Toast* toast = ToastManager::instance()->toasts().first();
        QCOMPARE(toast->key(), key);
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->notification().getProfile(), QString("Ann's Laptop"));
        QCOMPARE(toast->notification().getFileCount(), 3);
        const QString peer = toast->notification().getPeerDev();
        QVERIFY(!peer.isEmpty());
        // Nothing is taken before the user says so.
        QVERIFY(QDir(recv.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        QCOMPARE(ReceiveInvoker::instance()->findChildren<Receiver*>().size(), 0);

        // A click on the toast (away from its close button) brings the window and the sender's room.
        QTest::mouseClick(toast, Qt::LeftButton, Qt::NoModifier, QPoint(Toast::kWidth / 2, Toast::kHeight - 12));
        // The toast list empties after the click.
        QTRY_VERIFY(ToastManager::instance()->toasts().isEmpty());
        QVERIFY(main->isVisible());
        SlaveWidget* slave = SlaveWidget::instance();
        QVERIFY(slave->isCurrentView(peer));
        QTRY_COMPARE_WITH_TIMEOUT(offersIn(slave, peer).size(), 1, kWait);
        NotificationItem* offer = offersIn(slave, peer).first();
        const int offerId = offer->getID();
        QCOMPARE(NotificationSQLManager::instance()->read(offerId).getKey(), key);
        // The button is looked up by its object name, "receiveButton".
        auto* receive = offer->findChild<CardTextButton*>("receiveButton");
        QVERIFY2(receive, "the offer has no Receive button");
        QTRY_VERIFY(receive->isVisible());
        QTest::mouseClick(receive, Qt::LeftButton);

        // Compares digests of the whole received tree with the source tree, so the folder layout
        // must match as well.
        QTRY_COMPARE_WITH_TIMEOUT(digests(recv.path()), digests(src_.path()), kWait);
        QCOMPARE(cli.finish(), 0);
        // The send mode chooses which history type must hold exactly one successful row.
        const TransTaskType::Type type = mode == "direct" ? TransTaskType::RECV_DIRECT : TransTaskType::RECV_UPLOAD;
        QTRY_COMPARE_WITH_TIMEOUT(successfulEntries(type), 1, kWait);
        QTRY_VERIFY(offersIn(slave, peer).isEmpty());
        // After the receipt, both the offer card and its stored notification are gone.
        QVERIFY(!NotificationSQLManager::instance()->read(offerId).isValid());
        QVERIFY2(watchdog.ended().isEmpty(), qPrintable(watchdog.ended().join(", ")));

        // Cleans up the singletons used by this run, so that the second data row starts with new
        // ones.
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

int runPushedReceiveTests(int argc, char** argv)
{
    TestPushedReceive test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_pushedreceive.moc"
