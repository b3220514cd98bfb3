/*
 * Tests the peer-device and notification tables through PeerDevSQLManager and
 * NotificationSQLManager on a database file that DbSandbox sets up for each test. Text with
 * quotes, %1 and SQL fragments must come back exactly as written. The tests cover insertOrUpdate's
 * type and hide rules, the device list ordered by latest history or notification activity,
 * one-time seeding gated by a GlobalConfig flag, notification lookups by id, key, peer and time
 * window with expiry filtering, and unseen counts measured against a device's exposed time. The
 * helpers push and transfer build notification and history rows.
 */
#include <QtTest>

#include "dbsandbox.h"
#include "suites.h"

namespace {

const qint64 kDay = 86400;

QDateTime now() { return QDateTime::currentDateTime(); }

// The sent time is 5 seconds before received. Each offer has 3 files, 12345 bytes and a fixed
// thumbnail; received becomes the notification's own time.
NotificationContain push(const QString& peer, const QString& key, const QDateTime& received, const QDateTime& expires,
                         const QString& comment = "look", const QString& profile = "Ann")
{
    return NotificationContain(
        RecptKeyInfo(key, profile, peer, received.addSecs(-5), expires, 3, 12345, comment, QByteArray("thumb-bytes")),
        received);
}

HistoryContain transfer(TransTaskType::Type type, const QString& peer, const QDateTime& time)
{
    // A successful history entry with no files and key "1", expiring 600 seconds after its time;
    // the peer device is set afterwards.
    HistoryContain c(TransTaskType(type), HistoryContain::RESULT_SUCCESS, TransFileStateList(), time,
                     HistoryKeyInfo("1", "", time.addSecs(600), false));
    c.setPeerDev(peer);
    return c;
}

}  // namespace

// The peer device and notification tables, on a real database file.
class TestPeerDevNotification : public QObject {
    Q_OBJECT

    PeerDevSQLManager* peers() { return PeerDevSQLManager::instance(); }
    NotificationSQLManager* notes() { return NotificationSQLManager::instance(); }

private slots:
    void deviceRowsRoundTrip()
    {
        DbSandbox db;
        // Quotes, a %1 placeholder and an SQL fragment must all be stored literally; the %1 would
        // reveal any QString::arg substitution on stored text.
        const QString hostile = "Bob's \"PC\" %1 ); DROP TABLE PEERDEVTABLENAME; --";
        // The device id itself contains a quote, and the thumbnail contains a NUL byte, hence the
        // explicit length 5.
        const PeerDevContain dev("dev\"1", hostile, "Bob \"B\"", "linux", true, QByteArray("\x00\x01pic", 5));
        QVERIFY(peers()->insert(dev, PeerDevSQLManager::DEV_LISTED) != -1);
        // A second insert with the same id is refused with -1.
        QCOMPARE(peers()->insert(dev, PeerDevSQLManager::DEV_LISTED), -1);  // already there
        PeerDevContain back = peers()->read("dev\"1");
        QVERIFY(back.isValid());
        QCOMPARE(back.getDevName(), hostile);
        QCOMPARE(back.getProfile(), QString("Bob \"B\""));
        QCOMPARE(back.getOSType(), QString("linux"));
        QCOMPARE(back.getHasPushID(), true);
        QCOMPARE(back.getThumb(), dev.getThumb());
        // The create time is stamped at insert, within 5 seconds of now.
        QVERIFY(qAbs(peers()->getCreateTime("dev\"1").secsTo(now())) < 5);

        QVERIFY(peers()->update(PeerDevContain("dev\"1", "Renamed", "Bob", "osx", false, QByteArray())));
        back = peers()->read("dev\"1");
        QCOMPARE(back.getDevName(), QString("Renamed"));
        QCOMPARE(back.getHasPushID(), false);
        QVERIFY(peers()->updateLastComment("dev\"1", hostile));
        QCOMPARE(peers()->getLastComment("dev\"1"), hostile);
        QVERIFY(peers()->updateShareLinkKey("dev\"1", "777777"));
        QCOMPARE(peers()->getShareLinkKey("dev\"1"), QString("777777"));
        const QDateTime seen = QDateTime::fromSecsSinceEpoch(1700000000);
        QVERIFY(peers()->updateExposedTime("dev\"1", seen));
        QCOMPARE(peers()->getExposedTime("dev\"1"), seen);
        // Unknown devices give epoch 0 rather than an invalid time.
        QCOMPARE(peers()->getExposedTime("nobody").toSecsSinceEpoch(), qint64(0));
        QCOMPARE(peers()->getCreateTime("nobody").toSecsSinceEpoch(), qint64(0));

        QVERIFY(peers()->updateHide("dev\"1", true));
        // A hidden device cannot be read and returns no comment, yet isDev still finds it until
        // del removes the row.
        QVERIFY(!peers()->read("dev\"1").isValid());
        QVERIFY(peers()->isDev("dev\"1"));  // hidden rows count
        QCOMPARE(peers()->getLastComment("dev\"1"), QString());
        QVERIFY(peers()->del("dev\"1"));
        QVERIFY(!peers()->isDev("dev\"1"));
    }

    void insertOrUpdateFollowsTheRules()
    {
        DbSandbox db;
        peers()->insertOrUpdate("new", PeerDevSQLManager::DEV_NEARBY, true);
        QVERIFY(peers()->read("new").isValid());
        QCOMPARE(peers()->getType("new"), PeerDevSQLManager::DEV_NEARBY);
        QVERIFY(qAbs(peers()->getCreateTime("new").secsTo(now())) < 5);
        // Merely nearby does not change a listed device...
        peers()->insertOrUpdate("listed", PeerDevSQLManager::DEV_LISTED, false);
        // A nearby sighting does not downgrade a device that is already listed.
        peers()->insertOrUpdate("listed", PeerDevSQLManager::DEV_NEARBY, true);
        QCOMPARE(peers()->getType("listed"), PeerDevSQLManager::DEV_LISTED);
        // ...but a removed one (hidden, type 1) that pushes a key is listed again.
        QVERIFY(peers()->updateHide("listed", true));
        QVERIFY(peers()->updateType("listed", PeerDevSQLManager::DEV_NEARBY));
        peers()->insertOrUpdate("listed", PeerDevSQLManager::DEV_LISTED, false);
        QCOMPARE(peers()->getType("listed"), PeerDevSQLManager::DEV_LISTED);
        QCOMPARE(peers()->getHide("listed"), false);
        // An unknown device defaults to listed and not hidden.
        QCOMPARE(peers()->getType("nobody"), PeerDevSQLManager::DEV_LISTED);
        QCOMPARE(peers()->getHide("nobody"), false);
    }

    // Visible listed devices and recent share-link devices, latest activity first; nearby ones
    // and old share-link ones are not listed.
    void deviceListOrder()
    {
        DbSandbox db;
        const QDateTime t = now();
        for (const char* id : {"quiet", "a", "b", "c", "near", "oldlink", "newlink", "gone"})
            peers()->insertOrUpdate(id, PeerDevSQLManager::DEV_LISTED, false);
        // Latest activity: a at -50 (its notification beats its -300 send), b at -100, c at -200,
        // which gives the order a, b, c.
        HistoryManager::instance()->write(transfer(TransTaskType::SEND_DIRECT, "a", t.addSecs(-300)));
        HistoryManager::instance()->write(transfer(TransTaskType::RECV_DIRECT, "b", t.addSecs(-100)));
        notes()->write(push("c", "1", t.addSecs(-200), t.addSecs(600)));
        notes()->write(push("a", "2", t.addSecs(-50), t.addSecs(600)));
        // "near" has the newest activity of all, but as a nearby device it stays out of the list.
        HistoryManager::instance()->write(transfer(TransTaskType::SEND_DIRECT, "near", t));
        peers()->updateType("near", PeerDevSQLManager::DEV_NEARBY);
        peers()->updateType("oldlink", PeerDevSQLManager::DEV_SHARELINK);
        // oldlink was created 4 days ago; newlink keeps its fresh create time.
        peers()->updateCrateTime("oldlink", t.addSecs(-4 * kDay));
        peers()->updateType("newlink", PeerDevSQLManager::DEV_SHARELINK);
        HistoryManager::instance()->write(transfer(TransTaskType::SEND_DIRECT, "gone", t.addSecs(-10)));
        // "gone" had activity 10 seconds ago, but hidden devices are not listed.
        peers()->updateHide("gone", true);

        const QStringList expected = {"a", "b", "c", "newlink", "quiet"};
        QStringList all = peers()->readAll();
        // The two devices without any activity share time 0; their mutual order is free.
        QCOMPARE(all.mid(0, 3), expected.mid(0, 3));
        all.sort();
        QStringList sorted = expected;
        sorted.sort();
        QCOMPARE(all, sorted);
        // readTop returns the first entries of the same order.
        QCOMPARE(peers()->readTop(2), (QStringList{"a", "b"}));
        QCOMPARE(peers()->readTop(5).size(), 5);
        QCOMPARE(peers()->readTop(5).mid(0, 3), expected.mid(0, 3));

        // The old share-link device is hidden at the next nearby update; the new one is not.
        peers()->updateHideIfcreateTimeExpiredOnShareLink("oldlink");
        peers()->updateHideIfcreateTimeExpiredOnShareLink("newlink");
        QCOMPARE(peers()->getHide("oldlink"), true);
        QCOMPARE(peers()->getHide("newlink"), false);
    }

    // The first start of the manager for a user lists every device of the history and the
    // notifications, once.
    void seedsOnceFromHistoryAndNotifications()
    {
        DbSandbox db;
        const QDateTime t = now();
        // Only direct sends and receives are seeded: the SEND_UPLOAD and RECV_UPLOAD peers are
        // left out. h1 appears in both history and notifications but is listed once.
        HistoryManager::instance()->write(transfer(TransTaskType::SEND_DIRECT, "h1", t.addSecs(-100)));
        HistoryManager::instance()->write(transfer(TransTaskType::RECV_DIRECT, "h2", t.addSecs(-50)));
        HistoryManager::instance()->write(transfer(TransTaskType::SEND_UPLOAD, "share", t));
        HistoryManager::instance()->write(transfer(TransTaskType::RECV_UPLOAD, "relay", t));
        notes()->write(push("n1", "1", t.addSecs(-10), t.addSecs(600)));
        notes()->write(push("h1", "2", t.addSecs(-5), t.addSecs(600)));
        // The flag is false before the first read and true after it, which marks that seeding has
        // run.
        QCOMPARE(GlobalConfig::instance()->getFirstInitPeerDevTable(), false);
        QStringList seeded = peers()->readAll();
        seeded.sort();
        QCOMPARE(seeded, (QStringList{"h1", "h2", "n1"}));
        QCOMPARE(peers()->getType("h1"), PeerDevSQLManager::DEV_LISTED);
        QCOMPARE(GlobalConfig::instance()->getFirstInitPeerDevTable(), true);

        peers()->del("h2");
        HistoryManager::instance()->write(transfer(TransTaskType::SEND_DIRECT, "h3", t));
        // After the restart, the deleted h2 stays deleted and the new h3 is not added, so seeding
        // does not repeat.
        db.restart();
        QStringList later = PeerDevSQLManager::instance()->readAll();
        later.sort();
        QCOMPARE(later, (QStringList{"h1", "n1"}));
    }

    void notificationsRoundTripAndExpire()
    {
        DbSandbox db;
        // Whole seconds only, so exact QDateTime comparisons with stored values match.
        const QDateTime t = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
        const QString hostile = "\"quoted\" %1 '); DELETE FROM NOTIFICATION; --";
        const int live = notes()->write(push("dev", "111111", t, t.addSecs(600), hostile, hostile));
        const int sameSecond = notes()->write(push("dev", "222222", t, t.addSecs(600)));
        // Received at t-900 and already expired at t-300.
        const int expired = notes()->write(push("dev", "333333", t.addSecs(-900), t.addSecs(-300)));
        QVERIFY(live > 0 && sameSecond > 0 && expired > 0);

        const NotificationContain r = notes()->read(live);
        QVERIFY(r.isValid());
        QCOMPARE(r.getKey(), QString("111111"));
        QCOMPARE(r.getComment(), hostile);
        QCOMPARE(r.getProfile(), hostile);
        QCOMPARE(r.getPeerDev(), QString("dev"));
        QCOMPARE(r.getSentTime(), t.addSecs(-5));
        QCOMPARE(r.getExpTime(), t.addSecs(600));
        QCOMPARE(r.getFileCount(), 3);
        QCOMPARE(r.getFileSize(), qint64(12345));
        QCOMPARE(r.getThumb(), QByteArray("thumb-bytes"));
        QCOMPARE(r.getTime(), t);
        // Same received time as live, so this row's stored time is moved one second later, to t+1.
        QCOMPARE(notes()->read(sameSecond).getTime(), t.addSecs(1));

        // Lookup by key and peer at time t: the expired key and a different peer both come back
        // invalid.
        QCOMPARE(notes()->read("111111", "dev", t).getID(), live);
        QVERIFY(!notes()->read("333333", "dev", t).isValid());  // expired
        QVERIFY(!notes()->read("111111", "else", t).isValid());
        // The latest row for dev is sameSecond, at t+1.
        QCOMPARE(notes()->readLast("dev").getID(), sameSecond);
        // With t-300 given, the expired row (received at t-900) is the one returned, since the
        // other rows are at t and t+1.
        QCOMPARE(notes()->readLast("dev", t.addSecs(-300)).getID(), expired);
        // Up to 2 rows before t+10, newest first: sameSecond (t+1), then live (t).
        QList<NotificationContain> page = notes()->read("dev", t.addSecs(10), 2);
        QCOMPARE(page.size(), 2);
        QCOMPARE(page[0].getID(), sameSecond);
        QCOMPARE(page[1].getID(), live);
        // The window from t-1000 to t+1 returns expired (t-900) and live (t), oldest first;
        // sameSecond at exactly t+1 is left out.
        page = notes()->read("dev", t.addSecs(1), t.addSecs(-1000));
        QCOMPARE(page.size(), 2);
        QCOMPARE(page[0].getID(), expired);  // oldest first
        QCOMPARE(page[1].getID(), live);

        // A repeated push refreshes the row: the comment is stored as given.
        QVERIFY(notes()->update(live, "second \"look\"", t.addSecs(1200), t.addSecs(30)));
        QCOMPARE(notes()->read(live).getComment(), QString("second \"look\""));
        QCOMPARE(notes()->read(live).getExpTime(), t.addSecs(1200));
        // After the refresh, readLast picks live over sameSecond (t+1), so the refreshed row now
        // counts as the latest.
        QCOMPARE(notes()->readLast("dev").getID(), live);

        QVERIFY(notes()->del(live));
        QVERIFY(!notes()->read(live).isValid());
        // Deleting by peer removes all of dev's rows.
        QVERIFY(notes()->del(QString("dev")));
        QVERIFY(!notes()->readLast("dev").isValid());
    }

    void unseenCountSinceTheRoomWasShown()
    {
        DbSandbox db;
        const QDateTime t = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
        notes()->write(push("dev", "1", t.addSecs(-100), t.addSecs(600)));
        notes()->write(push("dev", "2", t.addSecs(-10), t.addSecs(600)));
        notes()->write(push("dev", "3", t.addSecs(-5), t.addSecs(-1)));  // expired
        notes()->write(push("other", "4", t.addSecs(-5), t.addSecs(600)));
        // Never shown: every live one counts.
        QCOMPARE(notes()->unShowCount("dev", t), 2);
        peers()->insertOrUpdate("dev", PeerDevSQLManager::DEV_LISTED, false);
        QVERIFY(peers()->updateExposedTime("dev", t.addSecs(-50)));
        // Exposed at t-50, only key 2 (received at t-10) is newer, so the count is 1.
        QCOMPARE(notes()->unShowCount("dev", t), 1);
        QVERIFY(peers()->updateExposedTime("dev", t));
        // Exposed at t, no live row is newer, so the count is 0.
        QCOMPARE(notes()->unShowCount("dev", t), 0);
    }
};

// Entry point for the suite runner; returns QTest::qExec's result.
int runPeerDevNotificationTests(int argc, char** argv)
{
    TestPeerDevNotification test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_peerdevnotification.moc"
