/*
 * Tests the incoming-file notification card, built from a stored offer row, against a sandboxed
 * database and, for receive flows, a local service. The helper `stored` writes an offer through
 * NotificationSQLManager and reads it back, so every card is built from a row with a real id.
 * Receive tests point GlobalConfig's API URL and receive path at the running service and a
 * temporary folder before any card exists. ModalHelper answers the card's popups. MyDevListManager
 * is cleared after each test because makeOwnDevice changes whether an offer starts by itself.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "cardtestutil.h"
#include "core/globalconfig.h"
#include "core/mydevlistmanager.h"
#include "dbsandbox.h"
#include "flowsandbox.h"
#include "modalhelper.h"
#include "ostrel/HttpServer.h"
#include "servicerunner.h"
#include "eventwords.h"
#include "suites.h"
#include "transferpeer.h"
#include "ui/room/bottombarnotification.h"
#include "ui/room/cardcover.h"
#include "ui/room/cardtextbutton.h"
#include "ui/room/commentbar.h"
#include "ui/kit/custombutton.h"
#include "ui/kit/customlist.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/room/middlebarnotification.h"
#include "ui/room/notificationcoreitem.h"
#include "ui/room/notificationitem.h"
#include "ui/receive/receiveinvoker.h"
#include "ui/receive/receiver.h"
#include "ui/toast/toast.h"
#include "ui/toast/toastmanager.h"
#include "ui/room/topbarnotification.h"
#include "ui/room/totalfileinfo.h"

using namespace CardTest;

namespace {
// Upper bound in milliseconds for QTRY waits that depend on round trips to the local service.
const int kWait = 30000;

// A pushed key stored as the listener stores it, read back as the timeline reads it.
NotificationContain stored(const QString& key, const QString& peer, qint64 secsLeft, int files = 2,
                           qint64 size = 3 * 1024 * 1024)
{
    // Sent and received times are both now, and the expiry is now plus secsLeft, so a negative
    // secsLeft builds an already expired offer.
    const QDateTime now = QDateTime::currentDateTime();
    const RecptKeyInfo info(key, "Someone", peer, now, now.addSecs(secsLeft), files, size, "take these", QByteArray());
    // write returns the new row id, and reading that row back gives the card the same fields the
    // timeline would load, including the id.
    const int id = NotificationSQLManager::instance()->write(NotificationContain(info, now));
    return NotificationSQLManager::instance()->read(id);
}

// Counts the Receiver children of the ReceiveInvoker singleton; tests compare counts before and
// after, so receivers left over from earlier tests do not matter.
int liveReceivers() { return ReceiveInvoker::instance()->findChildren<Receiver*>().size(); }

void makeOwnDevice(const QString& devId)
{
    Ostrel::DeviceInfo device;
    device.deviceId = devId.toStdString();
    // Replaces the own-device list with this single device; cleanup() clears it again after the
    // test.
    MyDevListManager::instance()->update(DevInfoMyList(std::vector<Ostrel::DeviceInfo>{device}));
}
}  // namespace

// Offers pushed to this device as cards: expiry, one-click receive, own devices, errors, delete.
class TestNotificationCard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        clearQuitRequest();
        // The HTTP server gets a single free loopback port, so these tests do not compete for the
        // default ports; cleanupTestCase restores them.
        Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(freeLoopbackPort())});
    }
    void cleanupTestCase()
    {
        Ostrel::HttpServer::setPortCandidates(Ostrel::HttpServer::defaultPorts());
        MyDevListManager::cleanUp();
        ToastManager::cleanUp();
    }
    void cleanup() { MyDevListManager::instance()->clear(); }

    void showsTheOffer()
    {
        DbSandbox db;
        // 2*3600 + 5*60 + 30 = 7530 seconds, which is shown as "Exp.2h 5m": the 30 leftover
        // seconds are dropped.
        NotificationItem card(stored("135790", "peer-a", 2 * 3600 + 5 * 60 + 30));
        card.show();
        NotificationCoreItem* core = card.core();
        QCOMPARE(core->topBar()->title(), QString("Incoming Files"));
        QCOMPARE(core->middleBar()->comment()->toPlainText(), QString("take these"));
        // 3*1024*1024 bytes and 2 files give this single line.
        QCOMPARE(core->middleBar()->fileInfo()->lines(), QStringList({"2 Files | 3.00 MB"}));
        QCOMPARE(core->bottomBar()->expText(), QString("Exp.2h 5m"));
        QVERIFY(core->bottomBar()->isReceiveVisible());
        QVERIFY(!core->isLoading());
        QVERIFY(card.getID() > 0);
        // An offer from somebody else waits for the click.
        QCoreApplication::processEvents();
        QVERIFY(!core->bottomBar()->isReceiving());
    }

    // The minute tick notices the expiry: "Expired", no button, the stored row stays.
    void expiryTickHidesTheButton()
    {
        DbSandbox db;
        const NotificationContain n = stored("864200", "peer-e", 3);
        NotificationItem card(n);
        BottomBarNotification* bar = card.core()->bottomBar();
        // Three seconds left is shown as "Exp.0h 0m", yet the offer is still live and keeps its
        // button.
        QCOMPARE(bar->expText(), QString("Exp.0h 0m"));
        QVERIFY(bar->isReceiveVisible());
        // Waits until the offer has really run out, then calls expUpdate directly instead of
        // waiting a minute for the tick.
        QTRY_VERIFY_WITH_TIMEOUT(n.getKeyInfo().getRemainSec() < 1, 8000);
        bar->expUpdate();
        QCOMPARE(bar->expText(), QString("Expired"));
        QVERIFY(!bar->isReceiveVisible());
        // Expiry only changes the display; the stored row is still readable.
        QVERIFY(NotificationSQLManager::instance()->read(n.getID()).isValid());
    }

    // Expired before the card was built: no button and no automatic start, even from an own device.
    void expiredOfferOffersNothing()
    {
        DbSandbox db;
        makeOwnDevice("own-dev");
        const int before = liveReceivers();
        // Expired 30 seconds before the card is built, from a device that is in the own-device
        // list.
        NotificationItem card(stored("246802", "own-dev", -30));
        card.show();
        QCOMPARE(card.core()->bottomBar()->expText(), QString("Expired"));
        QVERIFY(!card.core()->bottomBar()->isReceiveVisible());
        // Two event-loop turns, so a start deferred from the constructor would already have run.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!card.core()->bottomBar()->isReceiving());
        QCOMPARE(liveReceivers(), before);
        QCOMPARE(card.core()->topBar()->title(), QString("Incoming Files"));
    }

    // A key the service does not know: the error is shown, the card goes back to idle and one
    // double press started only one receive.
    void invalidKeyLeavesTheCardIdle()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir recv;
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        GlobalConfig::instance()->setRecvPath(recv.path());
        const NotificationContain n = stored("999999", "peer-b", 600);
        CustomList list;
        // The card sits in a CustomList because the test later checks list.count() to see whether
        // the card was removed.
        auto* card = new NotificationItem(n);
        list.addItemAtTail(card);
        list.show();
        QString shown;
        // Stays installed for the rest of the test: it records the popup's text and closes the
        // popup.
        ModalHelper<CustomPopUpWidget> close([&](CustomPopUpWidget* box) {
            shown = box->text();
            box->closeButton()->click();
        });
        const int before = liveReceivers();
        auto* button = card->findChild<CardTextButton*>("receiveButton");
        QTest::mouseClick(button, Qt::LeftButton);
        // The second click arrives while the card is loading, so the receiver count must rise by
        // one only.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(liveReceivers(), before + 1);
        QCOMPARE(card->core()->topBar()->title(), QString("Loading..."));
        QVERIFY(card->core()->isLoading());
        // The delete button is hidden for as long as the card is loading.
        QVERIFY(card->core()->topBar()->deleteButton()->isHidden());
        // The cover keeps 1 pixel from the card's frame on three sides and from the top bar.
        const auto* cover = card->core()->findChild<CardCover*>();
        QVERIFY(cover);
        const QRect inner = card->core()->rect();
        // geometry().bottom() is y + height - 1, so the + 2 leaves one free row: a top bar ending
        // at row 39 puts the cover's top at 41. The right and bottom edges are likewise one pixel
        // inside the card's rect.
        QCOMPARE(cover->geometry(), QRect(QPoint(1, card->core()->topBar()->geometry().bottom() + 2),
                                          QPoint(inner.right() - 1, inner.bottom() - 1)));

        // The service does not know the key "999999", so the receive ends in the "Invalid Key"
        // popup.
        QTRY_COMPARE_WITH_TIMEOUT(shown, QString("Invalid Key"), kWait);
        QTRY_VERIFY(!card->core()->bottomBar()->isReceiving());
        QCOMPARE(card->core()->topBar()->title(), QString("Incoming Files"));
        QVERIFY(!card->core()->isLoading());
        QVERIFY(!card->core()->topBar()->deleteButton()->isHidden());
        QVERIFY(card->core()->bottomBar()->isReceiveVisible());
        QCOMPARE(list.count(), 1);
        QVERIFY(NotificationSQLManager::instance()->read(n.getID()).isValid());
        // A failed receive writes nothing into the receive folder.
        QVERIFY(QDir(recv.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    }

    // "Receive" takes the files into the receive folder; card, stored row and toast go.
    void receiveTakesTheFilesAndRemovesTheOffer()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir src;
        QTemporaryDir recv;
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        GlobalConfig::instance()->setRecvPath(recv.path());
        writeBytes(src.filePath("photo.raw"), QByteArray(150 * 1024, 'p'));
        TransferPeer peer(service.apiUrl().toStdString());
        // Uploads a real 150 KiB file, so the service issues a key that a receive can resolve.
        peer.upload({src.filePath("photo.raw").toStdWString()}, Ostrel::TransferTask::MODE_UPLOAD);
        QTRY_VERIFY_WITH_TIMEOUT(peer.finished(), kWait);
        // Continues only if the upload reached FINISHED_SUCCESS; otherwise the key would be
        // useless.
        QCOMPARE(peer.finish(), int(Ostrel::BaseTask::FINISHED_SUCCESS));
        const QString key = QString::fromStdWString(peer.key());

        // An offer for the uploaded key from the uploader's device: 1 file of 150*1024 bytes. That
        // device is not in the own-device list, so the receive waits for the click.
        const NotificationContain n = stored(key, QString::fromStdString(peer.deviceId()), 600, 1, 150 * 1024);
        // A second, unrelated offer with its own toast checks that success removes only the
        // matching row and toast.
        const NotificationContain other = stored("112233", "peer-c", 600);
        ToastManager::instance()->removeAll();
        ToastManager::instance()->addNotification(other);
        ToastManager::instance()->addNotification(n);
        QCOMPARE(ToastManager::instance()->toasts().size(), 2);
        CustomList list;
        auto* card = new NotificationItem(n);
        list.addItemAtTail(card);
        list.show();
        QTest::mouseClick(card->findChild<CardTextButton*>("receiveButton"), Qt::LeftButton);
        // A successful receive removes the card from the list.
        QTRY_COMPARE_WITH_TIMEOUT(list.count(), 0, kWait);
        QVERIFY(!NotificationSQLManager::instance()->read(n.getID()).isValid());
        QVERIFY(NotificationSQLManager::instance()->read(other.getID()).isValid());
        QCOMPARE(ToastManager::instance()->toasts().size(), 1);
        // Has its own wait and compares the received file's content byte for byte with the upload.
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(recv.filePath("photo.raw")), QByteArray(150 * 1024, 'p'), kWait);
        ToastManager::instance()->removeAll();
    }

    // From one of the user's own devices a live offer starts receiving by itself.
    void ownDeviceOfferStartsByItself()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir recv;
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        GlobalConfig::instance()->setRecvPath(recv.path());
        makeOwnDevice("own-dev");
        QString shown;
        ModalHelper<CustomPopUpWidget> close([&](CustomPopUpWidget* box) {
            shown = box->text();
            box->closeButton()->click();
        });
        NotificationItem card(stored("999998", "own-dev", 600));
        // The start is deferred to the event loop, so right after construction the card is not yet
        // receiving.
        QVERIFY(!card.core()->bottomBar()->isReceiving());  // on the next turn, not in the constructor
        QTRY_VERIFY(card.core()->bottomBar()->isReceiving());
        // The key "999998" is unknown to the service, so the automatic receive ends in the error
        // popup, just like a clicked one.
        QTRY_COMPARE_WITH_TIMEOUT(shown, QString("Invalid Key"), kWait);
    }

    void deleteAsksFirst()
    {
        DbSandbox db;
        const NotificationContain n = stored("314159", "peer-d", 600);
        ToastManager::instance()->removeAll();
        ToastManager::instance()->addNotification(n);
        CustomList list;
        auto* card = new NotificationItem(n);
        list.addItemAtTail(card);
        list.show();
        QString asked;
        {
            // The inner scope ends this helper, which answers "No", before the helper that answers
            // "Yes" is installed.
            ModalHelper<CustomPopUpWidget> no([&](CustomPopUpWidget* box) {
                asked = box->text();
                box->noButton()->click();
            });
            QTest::mouseClick(card->core()->topBar()->deleteButton(), Qt::LeftButton);
        }
        QCOMPARE(asked, QString("Are You Sure You Want To Delete The Incoming File?"));
        // Answering "No" keeps both the card and its stored row.
        QCOMPARE(list.count(), 1);
        QVERIFY(NotificationSQLManager::instance()->read(n.getID()).isValid());
        ModalHelper<CustomPopUpWidget> yes([](CustomPopUpWidget* box) { box->yesButton()->click(); });
        QTest::mouseClick(card->core()->topBar()->deleteButton(), Qt::LeftButton);
        // Checked without waiting: once "Yes" is answered, the card and its row are already gone.
        QCOMPARE(list.count(), 0);
        QVERIFY(!NotificationSQLManager::instance()->read(n.getID()).isValid());
        // The toast runs out on its own.
        QCOMPARE(ToastManager::instance()->toasts().size(), 1);
        ToastManager::instance()->removeAll();
    }
};

// Entry point for the suite runner; returns QTest::qExec's result, which is nonzero when any test
// fails.
int runNotificationCardTests(int argc, char** argv)
{
    TestNotificationCard test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_notificationcard.moc"
