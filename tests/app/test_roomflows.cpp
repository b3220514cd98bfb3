#include <QLabel>
#include <QtTest>

#include "core/recptkeylistener.h"
#include "db/historymanager.h"
#include "ui/receive/recvfolderchecker.h"
#include "core/safeappcloser.h"
#include "core/updatechecker.h"
#include "dbsandbox.h"
#include "flowsandbox.h"
#include "modalhelper.h"
#include "ostrel/HttpServer.h"
#include "pushpeer.h"
#include "servicerunner.h"
#include "eventwords.h"
#include "suites.h"
#include "task/transfilemaker.h"
#include "transferpeer.h"
#include "ui/home/masterdevitem.h"
#include "ui/home/masterwidget.h"
#include "ui/receive/receiveinvoker.h"
#include "ui/receive/receiver.h"
#include "ui/room/bottombarhistory.h"
#include "ui/room/loadhistorycoreitem.h"
#include "ui/room/loadhistoryitem.h"
#include "ui/room/notificationitem.h"
#include "ui/room/slavedevview.h"
#include "ui/room/slaveviewlist.h"
#include "ui/room/transtaskcoreitem.h"
#include "ui/room/transtaskitem.h"
#include "ui/send/sender.h"
#include "ui/send/sendinvoker.h"
#include "ui/shell/mainwidget.h"
#include "ui/shell/slavewidget.h"
#include "ui/shell/traycreator.h"
#include "ui/toast/toastmanager.h"

namespace {

const int kWait = 30000;
const int kBig = 2 * 1024 * 1024 + 3;

template <typename Card>
QList<Card*> cardsIn(SlaveWidget* slave, const QString& devID)
{
    QList<Card*> found;
    SlaveDevView* room = slave->room(devID);
    if (!room)
        return found;
    for (CustomItem* item : room->list()->getItemList()) {
        if (auto* card = qobject_cast<Card*>(item))
            found << card;
    }
    return found;
}

bool hasHistoryCard(SlaveWidget* slave, const QString& devID, int id)
{
    for (LoadHistoryItem* card : cardsIn<LoadHistoryItem>(slave, devID)) {
        if (card->getID() == id)
            return true;
    }
    return false;
}

QString peerErrors(const TransferPeer& peer)
{
    QStringList codes;
    for (int code : peer.errors())
        codes << QString::number(code);
    return codes.join(", ");
}

// What a live card showed when its transfer began.
struct LiveCard {
    bool seen = false;
    QString devID;
    int files = 0;
};

}  // namespace

// Transfers against the real service as the rooms show them: the live card while bytes move,
// then the history card, kept across a restart; a pushed key as a notification card.
class TestRoomFlows : public QObject {
    Q_OBJECT

    QTemporaryDir src_{QDir::tempPath() + "/trovanti-roomflows-XXXXXX"};
    QStringList files_;

private slots:
    void initTestCase()
    {
        clearQuitRequest();
        writeFile(src_.filePath("a.txt"), "first file\n");
        writeFile(src_.filePath("b.bin"), QByteArray(96 * 1024 + 5, 'b'));
        files_ = QStringList{src_.filePath("a.txt"), src_.filePath("b.bin")};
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
        SendInvoker::cleanUp();
        ReceiveInvoker::cleanUp();
    }

    // A key send that another device receives: a live card in that device's room while it runs,
    // a history card with the entry's id afterwards, and the same card after a restart.
    void finishedSendStaysInItsRoom()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        SlaveWidget* slave = SlaveWidget::instance();
        slave->resize(560, 600);
        slave->show();

        Sender* sender = SendInvoker::instance()->create(TransFileMaker::instance()->convert(files_), false, "");
        QSignalSpy keys(sender, &Sender::sendKey);
        LiveCard live;
        int historyId = -1;
        bool ended = false;
        connect(sender, &Sender::beginTrans, this, [&] {
            if (TransTaskItem* card = sender->card()) {
                live = {true, card->getDevID(), card->getStateList().count()};
                live.seen = slave->isTransTask(card->getDevID());
            }
        });
        connect(sender, &Sender::endTrans, this, [&] {
            historyId = sender->historyID();
            ended = true;
        });
        sender->run();
        QVERIFY(keys.wait(kWait));
        const QString key = keys.first().first().toString();

        QTemporaryDir recv;
        TransferPeer peer(service.apiUrl().toStdString());
        peer.download(key.toStdWString(), recv.path().toStdWString());
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
        QCOMPARE(peer.finish(), int(Ostrel::BaseTask::FINISHED_SUCCESS));
        const QString peerId = QString::fromStdString(peer.deviceId());
        QVERIFY(live.seen);
        QCOMPARE(live.devID, peerId);
        QCOMPARE(live.files, 2);
        QVERIFY(historyId > 0);
        QVERIFY(slave->isCurrentView(peerId));
        QVERIFY(hasHistoryCard(slave, peerId, historyId));
        QVERIFY(!slave->isTransTask(peerId));
        QCOMPARE(HistoryManager::instance()->read(historyId).getPeerDev(), peerId);

        // The next start builds the room from the database alone.
        SlaveWidget::cleanUp();
        DbSandbox::closeAll();
        GlobalConfig::instance()->init();
        SQL::instance()->init();
        slave = SlaveWidget::instance();
        slave->showDevView(peerId);
        QVERIFY(hasHistoryCard(slave, peerId, historyId));
        QCOMPARE(cardsIn<LoadHistoryItem>(slave, peerId).size(), 1);
    }

    // A receive: the live card in the sending device's room lists every file, and gives way to
    // the history card when the files are in.
    void receiveShowsLiveCardThenHistory()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir recv;
        GlobalConfig::instance()->setRecvPath(recv.path());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        SlaveWidget* slave = SlaveWidget::instance();
        slave->resize(560, 600);
        slave->show();

        // More than one chunk of the relay and the peer channel.
        QTemporaryDir big;
        writeFile(big.filePath("big.bin"), QByteArray(kBig, 'z'));
        TransferPeer peer(service.apiUrl().toStdString());
        std::vector<std::wstring> paths{files_.first().toStdWString(), big.filePath("big.bin").toStdWString()};
        peer.upload(paths, Ostrel::TransferTask::MODE_DIRECT);
        QTRY_VERIFY_WITH_TIMEOUT(peer.keyKnown(), kWait);
        const QString peerId = QString::fromStdString(peer.deviceId());

        Receiver* receiver = ReceiveInvoker::instance()->create(QString::fromStdWString(peer.key()));
        LiveCard live;
        int historyId = -1;
        bool ended = false;
        QPointer<TransTaskItem> card;
        QStringList names;
        connect(receiver, &Receiver::beginTrans, this, [&] {
            card = receiver->card();
            if (!card)
                return;
            live = {slave->isTransTask(card->getDevID()), card->getDevID(), card->getStateList().count()};
            for (int i = 0; i < card->getStateList().count(); ++i)
                names << card->getStateList().getAt(i).getName();
        });
        QList<int> finalStates;
        connect(receiver, &Receiver::endTrans, this, [&] {
            historyId = receiver->historyID();
            ended = true;
            // Out of the room by now, but not deleted before this handler returns: how each file
            // ended on the card.
            if (!card)
                return;
            for (int i = 0; i < card->getStateList().count(); ++i)
                finalStates << card->getStateList().getAt(i).getTransState();
        });
        connect(receiver, &Receiver::error, this, [](const QString& text) { QFAIL(qPrintable(text)); });
        receiver->run();
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
        QVERIFY(live.seen);
        QCOMPARE(live.devID, peerId);
        QCOMPARE(live.files, 2);
        names.sort();
        QCOMPARE(names, (QStringList{"a.txt", "big.bin"}));
        QCOMPARE(finalStates, (QList<int>{TransFileState::STAT_FINISHED, TransFileState::STAT_FINISHED}));
        QVERIFY(historyId > 0);
        QVERIFY(hasHistoryCard(slave, peerId, historyId));
        QVERIFY(cardsIn<TransTaskItem>(slave, peerId).isEmpty());
        QCOMPARE(QFileInfo(recv.filePath("big.bin")).size(), qint64(kBig));
    }

    // The live card of a direct transfer says whether the peer route is encrypted: TLS with the
    // pinned key by default, plain HTTP when the engine is told not to use TLS; on either side.
    // The history card says the same, also read back from the database as after a restart.
    void directRouteSaysWhetherEncrypted_data()
    {
        QTest::addColumn<bool>("desktopSends");
        QTest::addColumn<bool>("peerTls");
        QTest::addColumn<QString>("route");
        QTest::newRow("receive, pinned TLS") << false << true << "Direct, Encrypted";
        QTest::newRow("receive, plain") << false << false << "Direct, Not Encrypted";
        QTest::newRow("send, pinned TLS") << true << true << "Direct, Encrypted";
        QTest::newRow("send, plain") << true << false << "Direct, Not Encrypted";
    }
    void directRouteSaysWhetherEncrypted()
    {
        QFETCH(bool, desktopSends);
        QFETCH(bool, peerTls);
        QFETCH(QString, route);
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        QTemporaryDir recv;
        GlobalConfig::instance()->setRecvPath(recv.path());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        SlaveWidget* slave = SlaveWidget::instance();
        slave->show();
        // More than one chunk, so that bytes are seen moving on the direct route.
        QTemporaryDir src;
        const QString path = src.filePath("big.bin");
        writeFile(path, QByteArray(kBig, 'e'));

        // The sending engine's server reads the switch when it starts serving.
        struct PeerTlsSwitch {
            explicit PeerTlsSwitch(bool on)
            {
                if (!on)
                    qputenv("TROVANTI_PEER_TLS", "0");
            }
            ~PeerTlsSwitch() { qunsetenv("TROVANTI_PEER_TLS"); }
        } tlsSwitch(peerTls);
        TransferPeer peer(service.apiUrl().toStdString());
        QString seen;
        QString failure;
        bool ended = false;
        int historyId = -1;
        if (desktopSends) {
            Sender* sender =
                SendInvoker::instance()->create(TransFileMaker::instance()->convert(QStringList{path}), false, "");
            QSignalSpy keys(sender, &Sender::sendKey);
            QPointer<TransTaskItem> card;
            connect(sender, &Sender::beginTrans, this, [&] { card = sender->card(); });
            connect(sender, &Sender::endTrans, this, [&] {
                ended = true;
                seen = card ? card->core()->route() : QString("no card");
                historyId = sender->historyID();
            });
            sender->run();
            QVERIFY(keys.wait(kWait));
            peer.download(keys.first().first().toString().toStdWString(), recv.path().toStdWString());
        } else {
            peer.upload({path.toStdWString()}, Ostrel::TransferTask::MODE_DIRECT);
            QTRY_VERIFY_WITH_TIMEOUT(peer.keyKnown(), kWait);
            Receiver* receiver = ReceiveInvoker::instance()->create(QString::fromStdWString(peer.key()));
            QPointer<TransTaskItem> card;
            connect(receiver, &Receiver::beginTrans, this, [&] { card = receiver->card(); });
            connect(receiver, &Receiver::endTrans, this, [&] {
                ended = true;
                if (card)
                    seen = card->core()->route();
                historyId = receiver->historyID();
            });
            connect(receiver, &Receiver::error, this, [&](const QString& text) { failure = text; });
            receiver->run();
        }
        QTRY_VERIFY_WITH_TIMEOUT(ended || !failure.isEmpty(), kWait);
        // A failure names the other side's view too: its finish and the errors its task posted.
        QVERIFY2(failure.isEmpty(),
                 qPrintable(
                     QString("%1 (peer finish %2, errors %3)").arg(failure).arg(peer.finish()).arg(peerErrors(peer))));
        QTRY_VERIFY_WITH_TIMEOUT(ended, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(peer.finished(), kWait);
        QCOMPARE(peer.finish(), int(Ostrel::BaseTask::FINISHED_SUCCESS));
        // The card is out of the room by now; what it said when the transfer ended counts.
        QVERIFY2(seen == route, qPrintable(QString("card said \"%1\"").arg(seen)));
        QVERIFY(historyId > 0);
        LoadHistoryItem history(HistoryManager::instance()->read(historyId));
        const QLabel* routeLabel = history.core()->bottomBar()->routeLabel();
        QVERIFY(routeLabel);
        QCOMPARE(routeLabel->text(), route);
        QCOMPARE(QFileInfo(recv.filePath("big.bin")).size(), qint64(kBig));
    }

    // A key pushed by another device reaches the main window: a notification card in that
    // device's room, a toast, and the device listed with a badge that counts it.
    void pushedKeyBecomesNotificationCard()
    {
        FlowSandbox sandbox;
        ServiceRunner service;
        QVERIFY(service.start());
        GlobalConfig::instance()->setAPIUrl(service.apiUrl());
        GlobalConfig::instance()->setPushUrl(service.pushUrl());
        TrayCreator::setTrayProbe(nullptr);
        MainWidget* main = MainWidget::instance();
        main->showWindows();
        QTRY_VERIFY_WITH_TIMEOUT(
            !GlobalConfig::instance()->getDeviceID().isEmpty() && RecptKeyListener::instance()->currentTask(), kWait);
        const QString self = GlobalConfig::instance()->getDeviceID();

        QTemporaryDir files;
        writeFile(files.filePath("photo.jpg"), QByteArray(2048, 'j'));
        PushPeer peer(service.apiUrl().toStdString());
        peer.setProfile(L"Ann");
        const std::wstring key = peer.uploadAndWait({files.filePath("photo.jpg").toStdWString()});
        QVERIFY(!key.empty());
        QCOMPARE(peer.pushAndWait(key, self.toStdString(), L"for you"), int(Ostrel::BaseTask::FINISHED_SUCCESS));
        const QString peerId = QString::fromStdString(peer.deviceId());

        SlaveWidget* slave = SlaveWidget::instance();
        QTRY_COMPARE_WITH_TIMEOUT(cardsIn<NotificationItem>(slave, peerId).size(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(ToastManager::instance()->toasts().size(), 1, kWait);
        const NotificationItem* card = cardsIn<NotificationItem>(slave, peerId).first();
        QCOMPARE(NotificationSQLManager::instance()->read(card->getID()).getKey(), QString::fromStdWString(key));
        QVERIFY(!slave->isCurrentView(peerId));
        QTRY_VERIFY(MasterWidget::instance()->deviceItem(peerId));
        MasterDevItem* entry = MasterWidget::instance()->deviceItem(peerId);
        QTRY_COMPARE(int(entry->badge()), int(MasterDevItem::BADGE_COUNT));
        QCOMPARE(entry->badgeText(), QString("1"));

        // Opening the room clears the count.
        MasterWidget::instance()->selectDevice(peerId);
        QVERIFY(slave->isCurrentView(peerId));
        QTRY_COMPARE(int(MasterWidget::instance()->deviceItem(peerId)->badge()), int(MasterDevItem::BADGE_NONE));

        MainWidget::cleanUp();
        TrayCreator::cleanUp();
        SafeAppCloser::cleanUp();
        UpdateChecker::cleanUp();
        ToastManager::cleanUp();
        RecvFolderChecker::cleanUp();
    }
};

int runRoomFlowsTests(int argc, char** argv)
{
    TestRoomFlows test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_roomflows.moc"
