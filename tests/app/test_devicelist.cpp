/*
 * Exercises the home device list and the room pane beside it with Qt Test: each case builds a
 * fresh ListSandbox (or a bare DbSandbox), seeds peers, history and notifications through the
 * table managers' singletons, starts the list and then checks what MasterWidget and its entries
 * show. Data-driven cases pair a _data slot, whose rows are read with QFETCH, with a slot of the
 * same name. The helpers in the anonymous namespace turn short text specs into table rows, and
 * shows() turns an entry into comparable words. Table writes reach the list through DbChanges
 * signals, so most checks poll the event loop with QTRY_*. runDeviceListTests runs the whole class
 * through QTest::qExec.
 */
#include <QtTest>

#include <thread>

#include "core/mydevlistmanager.h"
#include "db/dbchanges.h"
#include "dbsandbox.h"
#include "modalhelper.h"
#include "servicerunner.h"
#include "suites.h"
#include "task/devinfomylist.h"
#include "task/devinfonearbylist.h"
#include "task/taskmanager.h"
#include "tasktestutil.h"
#include "ui/home/masterdevitem.h"
#include "ui/home/masterhomeitem.h"
#include "ui/home/masterlist.h"
#include "ui/home/mastermenu.h"
#include "ui/home/masterwidget.h"
#include "ui/shell/slavewidget.h"

namespace {

// A peer: "id:kind:minutes since its last item (or -)[:hours since it took the link]".
void addPeer(const QString& spec)
{
    // The spec needs at least three colon-separated fields, since at() is used unchecked;
    // "S1:2:50:1" gives id S1, kind 2, a last item 50 minutes ago and a link taken 1 hour ago.
    const QStringList parts = spec.split(':');
    const QString id = parts.at(0);
    // The kind number is cast without a range check, so a table must use values the enum holds.
    const auto type = static_cast<PeerDevSQLManager::DevType>(parts.at(1).toInt());
    PeerDevSQLManager* peers = PeerDevSQLManager::instance();
    // The id doubles as profile and name; rowFollowsWrite shows the second field ("B laptop") as
    // the entry's second line and the third ("B") as its profile text. The true flag is the one
    // rightClickMenu sets to false for a device that takes no pushes.
    peers->insert(PeerDevContain(id, id + " laptop", id, "linux", true, QByteArray()), type);
    const QDateTime now = QDateTime::currentDateTime();
    // "-" writes no history at all, so the device has no last item; in grouping "C:0:-" sorts
    // after A and B, which have one.
    if (parts.at(2) != "-") {
        // Minutes become seconds before now: "A:0:30" puts the item 1800 s in the past.
        const QDateTime time = now.addSecs(-60 * parts.at(2).toInt());
        TransFileStateList files;
        // One finished file, so the entry is written as a successful direct send.
        files.add(TransFileState("0", "/tmp/a", "a", 1, 1, TransFileState::STAT_FINISHED));
        // The key expires ten minutes after the item's own time.
        HistoryContain entry(TransTaskType(TransTaskType::SEND_DIRECT), HistoryContain::RESULT_SUCCESS, files, time,
                             HistoryKeyInfo("111111", "", time.addSecs(600), false));
        // Without a peer device the entry would belong to no room and would not count as this
        // device's last item.
        entry.setPeerDev(id);
        HistoryManager::instance()->write(entry);
    }
    // The optional fourth field moves the link time back by whole hours: "S2:2:10:2" sets it 7200
    // s before now.
    if (parts.size() > 3)
        peers->updateCrateTime(id, now.addSecs(-3600 * parts.at(3).toInt()));
}

// Returns how many writes gave a positive id, so a caller can compare it with count to catch a
// failed insert.
int writeNotes(const QString& peer, int count, const QDateTime& time)
{
    int written = 0;
    // Keys run 100000, 100001, … within one call; each notification expires an hour after its
    // time.
    for (int i = 0; i < count; ++i) {
        // The comparison yields a bool that adds 1 for each successful write.
        written += NotificationSQLManager::instance()->write(
                       NotificationContain(RecptKeyInfo(QString::number(100000 + i), "Ann", peer, time,
                                                        time.addSecs(3600), 1, 10, "", QByteArray()),
                                           time)) > 0;
    }
    return written;
}

// A hybrid receive of a device that failed with its key still live: the room can resume it.
int writeResumable(const QString& peer, const QDateTime& time, const QDateTime& expiry)
{
    TransFileStateList files;
    // The key "222222" here is the one everyWriteIsReported later marks received with
    // updateReceived.
    files.add(TransFileState("0", "/tmp/a", "a", 10, 3, 8));
    HistoryContain entry(TransTaskType(TransTaskType::RECV_HYBRID), HistoryContain::RESULT_FAILED, files, time,
                         HistoryKeyInfo("222222", "", expiry, true));
    entry.setPeerDev(peer);
    return HistoryManager::instance()->write(entry);
}

// What an entry shows, in words a table of cases can hold.
QString shows(MasterDevItem* entry, const QString& what)
{
    // A missing entry becomes text too, so a table row can expect a device to be gone.
    if (!entry)
        return "(not listed)";
    // "badge" maps the enum to a word; a count carries the entry's own text, as in "count 3" or
    // "count +99".
    if (what == "badge") {
        switch (entry->badge()) {
        case MasterDevItem::BADGE_NONE: return "none";
        case MasterDevItem::BADGE_WARNING: return "warning";
        case MasterDevItem::BADGE_COUNT: return "count " + entry->badgeText();
        }
    }
    // "line" gives the second line; any other word, "profile" in the tables, falls through to the
    // profile text.
    if (what == "line")
        return entry->secondLineText();
    return entry->profileText();
}

// The list and the room pane side by side, as the main window has them, on a sandboxed
// database; the tasks the list starts find no service.
class ListSandbox {
public:
    // The API URL points at a loopback port taken from freeLoopbackPort, and it is set before
    // SQL::init and before any widget exists.
    ListSandbox()
    {
        GlobalConfig::instance()->setAPIUrl(QString("http://127.0.0.1:%1/api/v1/").arg(freeLoopbackPort()));
        SQL::instance()->init();
        master = MasterWidget::instance();
        slave = SlaveWidget::instance();
        // Linking the pane to the list lets selectDevice switch the pane's room, which badge and
        // keyboard check with isCurrentView.
        slave->connectMaster(master);
        // Fixed sizes give every test the same layout for paging and menu placement.
        master->resize(301, 600);
        slave->resize(533, 600);
    }
    // Every singleton the constructor touched is cleaned up, so the next test's instance() calls
    // build fresh objects on a fresh database; GlobalConfig::init resets the API URL set above.
    ~ListSandbox()
    {
        MasterWidget::cleanUp();
        SlaveWidget::cleanUp();
        MyDevListManager::cleanUp();
        TaskManager::cleanUp();
        DbSandbox::closeAll();
        GlobalConfig::instance()->init();
    }
    // As a member it is built before the constructor body runs and destroyed after the destructor
    // body, so it spans the list's whole life.
    TaskSandbox tasks;
    // Both pointers belong to their singletons and are released by cleanUp in the destructor,
    // never deleted here.
    MasterWidget* master = nullptr;
    SlaveWidget* slave = nullptr;
};

}  // namespace

// The device list: its groups and order, the badges, the expiry of share-link devices, the
// keyboard and the entry's menu.
class TestDeviceList : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test slot.
    void initTestCase() { clearQuitRequest(); }

    // Own devices first, then recent ones by their rooms' newest item, then those that took a
    // shared link; nearby ones are appended; a device added later joins its group in order.
    void grouping_data()
    {
        // Peers as "id:kind:minutes since the room's last item[:hours since the link was taken]".
        QTest::addColumn<QStringList>("peers");
        // "mine" ids arrive as an own-device list, "nearby" ids as a nearby list, "added" is one
        // spec stored and announced after start, and "order" is the expected deviceIds().
        QTest::addColumn<QStringList>("mine");
        QTest::addColumn<QStringList>("nearby");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QStringList>("order");
        // Recent devices follow their last item: B (5 min) before A (30 min) before C (none).
        QTest::newRow("stored devices by last item")
            << QStringList{"A:0:30", "B:0:5", "C:0:-", "S1:2:50:1", "S2:2:10:2"} << QStringList() << QStringList()
            << QString() << QStringList{"B", "A", "C", "S2", "S1"};
        // M1 and M2 are stored like A but are then announced as own devices, so they lead, M2 (1
        // min) ahead of M1 (90 min).
        QTest::newRow("own devices lead")
            << QStringList{"A:0:30", "M1:0:90", "M2:0:1", "S1:2:20:3"} << QStringList{"M1", "M2"} << QStringList()
            << QString() << QStringList{"M2", "M1", "A", "S1"};
        // N1 is stored with no item and N2 only announced; both follow A in the order announced.
        QTest::newRow("nearby appended") << QStringList{"A:0:30", "N1:1:-"} << QStringList() << QStringList{"N1", "N2"}
                                         << QString() << QStringList{"A", "N1", "N2"};
        // X, with its item 10 minutes ago, lands between B (5 min) and A (30 min), ahead of the
        // link device and the nearby one.
        QTest::newRow("new recent joins its place")
            << QStringList{"A:0:30", "B:0:5", "S1:2:50:1"} << QStringList() << QStringList{"N1"} << "X:0:10"
            << QStringList{"B", "X", "A", "S1", "N1"};
        QTest::newRow("new share link by creation")
            << QStringList{"A:0:30", "S1:2:50:5", "S2:2:10:1"} << QStringList() << QStringList() << "S3:2:1:3"
            << QStringList{"A", "S2", "S3", "S1"};
    }
    void grouping()
    {
        QFETCH(QStringList, peers);
        QFETCH(QStringList, mine);
        QFETCH(QStringList, nearby);
        QFETCH(QString, added);
        QFETCH(QStringList, order);
        ListSandbox box;
        // Peers are written before start() so the first load reads them from the table.
        for (const QString& spec : peers)
            addPeer(spec);
        box.master->start();
        if (!mine.isEmpty()) {
            DevInfoMyList list;
            for (const QString& id : mine)
                list.add(DevInfoMy(id, id, id, "linux"));
            // The check after the call shows the own list reaching MyDevListManager, not just the
            // widget.
            box.master->recvSigDevInfoList(list);
            QVERIFY(MyDevListManager::instance()->isContain(mine.first()));
        }
        if (!nearby.isEmpty()) {
            DevInfoNearbyList list;
            for (const QString& id : nearby)
                list.add(DevInfoNearby(id, id, id, "linux", true));
            box.master->recvSigDevInfoList(list);
        }
        // A device that turns up later (as one that took a shared link is announced).
        if (!added.isEmpty()) {
            addPeer(added);
            // section() keeps the id only: "X:0:10" gives "X"; the row is stored first so addDev
            // finds it.
            box.master->addDev(added.section(':', 0, 0));
        }
        QCOMPARE(box.master->deviceIds(), order);
        for (const QString& id : mine)
            QCOMPARE(box.master->deviceItem(id)->kind(), int(MasterDevItem::KIND_MY));
        // Row 0 of the list is the home item and deviceIds() leaves it out, which is why device
        // rows start at 1 in keyboard.
        QCOMPARE(box.master->list()->getAt(0), static_cast<CustomItem*>(box.master->homeItem()));
    }

    // The badge: unseen notifications as a number ("+99" above 99), the warning sign for a
    // resumable transfer when nothing newer waits, nothing when the room is on screen.
    void badge_data()
    {
        QTest::addColumn<int>("notes");
        // Notes are always written 10 minutes ago, so 0 here makes the failure newer and 30 makes
        // it older.
        QTest::addColumn<int>("failedMinutesAgo");  // -1: no resumable transfer
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("badge");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << 0 << -1 << false << int(MasterDevItem::BADGE_NONE) << "";
        QTest::newRow("one") << 1 << -1 << false << int(MasterDevItem::BADGE_COUNT) << "1";
        QTest::newRow("nine") << 9 << -1 << false << int(MasterDevItem::BADGE_COUNT) << "9";
        QTest::newRow("ninety-nine") << 99 << -1 << false << int(MasterDevItem::BADGE_COUNT) << "99";
        // Past 99 the count text changes from "99" to "+99".
        QTest::newRow("a hundred") << 100 << -1 << false << int(MasterDevItem::BADGE_COUNT) << "+99";
        QTest::newRow("resumable only") << 0 << 5 << false << int(MasterDevItem::BADGE_WARNING) << "";
        // Failure at 0 minutes is newer than notes at 10 minutes, so the warning wins over a count
        // of 2.
        QTest::newRow("failure after the note") << 2 << 0 << false << int(MasterDevItem::BADGE_WARNING) << "";
        // Failure 30 minutes ago is older than the notes, so the count 2 shows.
        QTest::newRow("note after the failure") << 2 << 30 << false << int(MasterDevItem::BADGE_COUNT) << "2";
        QTest::newRow("room on screen") << 5 << -1 << true << int(MasterDevItem::BADGE_NONE) << "";
    }
    void badge()
    {
        QFETCH(int, notes);
        QFETCH(int, failedMinutesAgo);
        QFETCH(bool, shown);
        QFETCH(int, badge);
        QFETCH(QString, text);
        ListSandbox box;
        addPeer("P:0:-");
        const QDateTime now = QDateTime::currentDateTime();
        // The room was last seen two hours ago, before the notes at 600 s; the "room seen" row of
        // rowFollowsWrite shows a seen time after the notes clearing the count.
        PeerDevSQLManager::instance()->updateExposedTime("P", now.addSecs(-7200));
        if (failedMinutesAgo >= 0) {
            const QDateTime time = now.addSecs(-60 * failedMinutesAgo);
            TransFileStateList files;
            files.add(TransFileState("0", "/tmp/a", "a", 10, 3, 8));
            // Same row as writeResumable gives, but with its write checked here; the key stays
            // live an hour.
            HistoryContain entry(TransTaskType(TransTaskType::RECV_HYBRID), HistoryContain::RESULT_FAILED, files, time,
                                 HistoryKeyInfo("222222", "", now.addSecs(3600), true));
            entry.setPeerDev("P");
            QVERIFY(HistoryManager::instance()->write(entry) > 0);
        }
        // With notes 0 the loop writes nothing and returns 0, which still matches.
        QCOMPARE(writeNotes("P", notes, now.addSecs(-600)), notes);
        box.master->start();
        MasterDevItem* entry = box.master->deviceItem("P");
        QVERIFY(entry);
        // Showing the pane and selecting P puts its room on screen; the table expects no badge
        // then even with five notes.
        if (shown) {
            box.slave->show();
            box.master->selectDevice("P");
            QVERIFY(box.slave->isCurrentView("P"));
        }
        // The entry is looked up again after the selection, and refresh() makes it read the tables
        // before the badge is compared.
        entry = box.master->deviceItem("P");
        entry->refresh();
        QCOMPARE(int(entry->badge()), badge);
        QCOMPARE(entry->badgeText(), text);
    }

    // A device that took a shared link stays listed for 72 hours; after that its entry hides it in
    // the table and takes it out of the list: at once when a write to the table shows it, else
    // when the list's clock reaches the end of the 72 hours (no entry has a clock of its own).
    void shareLinkDeviceExpires_data()
    {
        // 259200 s is 72 hours.
        QTest::addColumn<int>("ageSecs");
        QTest::addColumn<bool>("listed");
        // Still listed; its next change is one second past 72 hours after the link time.
        QTest::newRow("72 h less a minute") << 259200 - 60 << true;
        // Listed when written, then removed by the list's clock within two seconds.
        QTest::newRow("72 h less two seconds, then time passes") << 259200 - 2 << false;
        // Already past 72 hours, so the write alone removes it.
        QTest::newRow("72 h and a second") << 259201 << false;
    }
    void shareLinkDeviceExpires()
    {
        QFETCH(int, ageSecs);
        QFETCH(bool, listed);
        ListSandbox box;
        addPeer("S:2:-");
        addPeer("A:0:-");
        // Start with the link 120 s short of 72 hours, so S is listed when the list starts.
        PeerDevSQLManager::instance()->updateCrateTime("S", QDateTime::currentDateTime().addSecs(-259200 + 120));
        box.master->start();
        MasterDevItem* entry = box.master->deviceItem("S");
        QVERIFY(entry);
        // The entry owns no QTimer; only the list's clock can wake it.
        QVERIFY(entry->findChildren<QTimer*>().isEmpty());
        // Spying starts after start() so only a removal caused by the later write or the clock is
        // counted.
        QSignalSpy removed(box.master, &MasterWidget::sendSigRemovedDev);
        // The device took the link earlier than first thought: a write the entry hears of.
        const QDateTime created = QDateTime::currentDateTime().addSecs(-ageSecs);
        PeerDevSQLManager::instance()->updateCrateTime("S", created);
        if (listed) {
            // Polls up to 2000 ms for the entry to learn of the write; the due time is the stored
            // link time plus 259201 s.
            QTRY_COMPARE_WITH_TIMEOUT(box.master->deviceItem("S")->nextTimeChange(),
                                      PeerDevSQLManager::instance()->getCreateTime("S").addSecs(259201), 2000);
            // Neither device has an item; A, of kind 0, comes before S, of kind 2.
            QCOMPARE(box.master->deviceIds(), (QStringList{"A", "S"}));
            QCOMPARE(removed.count(), 0);
            // The list's one clock wakes within a minute at the latest.
            QVERIFY(box.master->clock()->isActive());
            QVERIFY(box.master->clock()->remainingTime() <= MasterWidget::kClockMaxMs);
        } else {
            // Up to 6000 ms, enough for the clock to pass the 72 hours in the "less two seconds"
            // row.
            QTRY_COMPARE_WITH_TIMEOUT(box.master->deviceIds(), QStringList{"A"}, 6000);
            QCOMPARE(removed.count(), 1);
            // The first emission's first argument is the removed id.
            QCOMPARE(removed.first().first().toString(), QString("S"));
            // Beyond leaving the list, the row is marked hidden in the peer table.
            QVERIFY(PeerDevSQLManager::instance()->getHide("S"));
        }
    }

    // A write to the peer, history or notification tables reaches the entry of that device at
    // once (far sooner than any clock), and no other entry reads the tables for it.
    void rowFollowsWrite_data()
    {
        // "write" picks a branch in rowFollowsWrite, "what" is the word handed to shows(), and
        // "before" and "after" are the expected texts.
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("notification written") << "note"
                                              << "badge"
                                              << "none"
                                              << "count 1";
        // The update moves the notification's expiry to five seconds ago, so the count falls to
        // nothing.
        QTest::newRow("notification refreshed") << "note update"
                                                << "badge"
                                                << "count 1"
                                                << "none";
        QTest::newRow("notification deleted") << "note del"
                                              << "badge"
                                              << "count 1"
                                              << "none";
        QTest::newRow("device's notifications cleared") << "note del dev"
                                                        << "badge"
                                                        << "count 1"
                                                        << "none";
        QTest::newRow("failed transfer written") << "history"
                                                 << "badge"
                                                 << "none"
                                                 << "warning";
        QTest::newRow("history entry hidden") << "history del"
                                              << "badge"
                                              << "warning"
                                              << "none";
        QTest::newRow("device's history cleared") << "history del dev"
                                                  << "badge"
                                                  << "warning"
                                                  << "none";
        // Moving the key's expiry into the past ends the resumable state and the warning with it.
        QTest::newRow("resumed key's expiry") << "history exp"
                                              << "badge"
                                              << "warning"
                                              << "none";
        QTest::newRow("last comment") << "peer comment"
                                      << "line"
                                      << "B laptop"
                                      << "see you";
        QTest::newRow("device details") << "peer details"
                                        << "profile"
                                        << "B"
                                        << "Bee";
        // A seen time of now is after the note, so the count clears.
        QTest::newRow("room seen") << "peer exposed"
                                   << "badge"
                                   << "count 1"
                                   << "none";
    }
    void rowFollowsWrite()
    {
        QFETCH(QString, write);
        QFETCH(QString, what);
        QFETCH(QString, before);
        QFETCH(QString, after);
        ListSandbox box;
        // Last items 10, 20 and 30 minutes ago give the order C, B, A checked below.
        for (const char* spec : {"A:0:30", "B:0:20", "C:0:10"})
            addPeer(spec);
        const QDateTime now = QDateTime::currentDateTime();
        // What is there before, older than the room's last item, so that the order stays.
        int noteId = -1;
        int historyId = -1;
        // Both pre-writes are 1800 s old, older than B's item at 1200 s.
        if (before.startsWith("count"))
            noteId = NotificationSQLManager::instance()->write(
                NotificationContain(RecptKeyInfo("100000", "Bee", "B", now, now.addSecs(3600), 1, 10, "", QByteArray()),
                                    now.addSecs(-1800)));
        if (before == "warning")
            historyId = writeResumable("B", now.addSecs(-1800), now.addSecs(3600));
        box.master->start();
        QCOMPARE(box.master->deviceIds(), (QStringList{"C", "B", "A"}));
        QCOMPARE(shows(box.master->deviceItem("B"), what), before);
        // A and C are spied to prove a write for B never makes them reread.
        QSignalSpy otherA(box.master->deviceItem("A"), &MasterDevItem::refreshed);
        QSignalSpy otherC(box.master->deviceItem("C"), &MasterDevItem::refreshed);
        QSignalSpy itself(box.master->deviceItem("B"), &MasterDevItem::refreshed);

        NotificationSQLManager* notes = NotificationSQLManager::instance();
        HistoryManager* history = HistoryManager::instance();
        PeerDevSQLManager* peers = PeerDevSQLManager::instance();
        if (write == "note")
            QVERIFY(notes->write(NotificationContain(
                        RecptKeyInfo("100001", "Bee", "B", now, now.addSecs(3600), 1, 10, "", QByteArray()),
                        now.addSecs(-1800))) > 0);
        else if (write == "note update")  // the repeated key's notification has expired already
            QVERIFY(notes->update(noteId, "again", now.addSecs(-5), now.addSecs(-1800)));
        else if (write == "note del")
            QVERIFY(notes->del(noteId));
        else if (write == "note del dev")
            QVERIFY(notes->del(QString("B")));
        else if (write == "history")
            QVERIFY(writeResumable("B", now.addSecs(-1800), now.addSecs(3600)) > 0);
        else if (write == "history del")
            QVERIFY(history->del(historyId));
        else if (write == "history del dev")
            QVERIFY(history->del(QString("B")));
        else if (write == "history exp")
            QVERIFY(history->updateExpTime(historyId, now.addSecs(-5)));
        else if (write == "peer comment")
            QVERIFY(peers->updateLastComment("B", "see you"));
        else if (write == "peer details")
            QVERIFY(peers->update(PeerDevContain("B", "B laptop", "Bee", "linux", true, QByteArray())));
        else if (write == "peer exposed")
            QVERIFY(peers->updateExposedTime("B", now));
        else
            QFAIL("unknown write");
        QCOMPARE(itself.count(), 0);  // not within the writer's own call: after it, once
        // QTRY runs the event loop, which delivers the queued change, for up to 2000 ms.
        QTRY_COMPARE_WITH_TIMEOUT(shows(box.master->deviceItem("B"), what), after, 2000);
        // Exactly one refresh of B follows one write.
        QCOMPARE(itself.count(), 1);
        QCOMPARE(otherA.count(), 0);
        QCOMPARE(otherC.count(), 0);
    }

    // Several writes in one turn of the event loop make one refresh of the entry.
    void burstMakesOneRefresh()
    {
        ListSandbox box;
        for (const char* spec : {"A:0:30", "B:0:20"})
            addPeer(spec);
        box.master->start();
        QSignalSpy refreshed(box.master->deviceItem("B"), &MasterDevItem::refreshed);
        // Three notes and a comment are written in the same turn, before the loop runs again.
        QCOMPARE(writeNotes("B", 3, QDateTime::currentDateTime().addSecs(-1800)), 3);
        PeerDevSQLManager::instance()->updateLastComment("B", "three files");
        QTRY_COMPARE_WITH_TIMEOUT(shows(box.master->deviceItem("B"), "badge"), QString("count 3"), 2000);
        QCOMPARE(shows(box.master->deviceItem("B"), "line"), QString("three files"));
        // A further 50 ms gives any late second refresh time to show up before the count is
        // checked.
        QTest::qWait(50);
        QCOMPARE(refreshed.count(), 1);
    }

    // A new item in a room moves its device up at once, without a word from the room pane.
    void writeMovesEntry()
    {
        ListSandbox box;
        for (const char* spec : {"A:0:30", "B:0:20", "C:0:10"})
            addPeer(spec);
        box.master->start();
        QCOMPARE(box.master->deviceIds(), (QStringList{"C", "B", "A"}));
        // An item at now puts A ahead of C (10 min) and B (20 min).
        QVERIFY(writeResumable("A", QDateTime::currentDateTime(), QDateTime::currentDateTime().addSecs(3600)) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(box.master->deviceIds(), (QStringList{"A", "C", "B"}), 2000);
        QCOMPARE(shows(box.master->deviceItem("A"), "badge"), QString("warning"));
        // A note timed 60 s ahead is newer than A's item, so B moves to the top.
        QCOMPARE(writeNotes("B", 1, QDateTime::currentDateTime().addSecs(60)), 1);
        QTRY_COMPARE_WITH_TIMEOUT(box.master->deviceIds(), (QStringList{"B", "A", "C"}), 2000);
        QCOMPARE(shows(box.master->deviceItem("B"), "badge"), QString("count 1"));
    }

    // A write made on another thread, on a connection of its own, reaches the entry through the
    // main thread.
    void workerThreadWrite()
    {
        ListSandbox box;
        for (const char* spec : {"A:0:30", "B:0:20"})
            addPeer(spec);
        box.master->start();
        QCOMPARE(shows(box.master->deviceItem("B"), "badge"), QString("none"));
        // Records the thread DbChanges emits on; with a direct connection the lambda runs on the
        // emitting thread, so matching the main thread shows the worker's report is carried over
        // to it.
        QThread* heard = nullptr;
        // The context object drops the connection when the test returns.
        QObject context;
        connect(
            DbChanges::instance(), &DbChanges::notificationChanged, &context,
            [&heard] { heard = QThread::currentThread(); }, Qt::DirectConnection);
        const QString path = SQL::instance()->databaseName();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        bool written = false;
        // The worker opens its own named connection to the same file, since a Qt SQL connection is
        // used only from the thread that created it.
        std::thread worker([&] {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "worker");
                db.setDatabaseName(path);
                // The busy timeout lets this connection wait up to 2000 ms on a lock held by the
                // main one.
                db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=2000");
                QSqlQuery insert(db);
                written = db.open() && insert.prepare(
                                           "INSERT INTO NOTIFICATION (KEY, PROFILE, PEERDEV, SENTTIME, EXPIRESTIME, "
                                           "FILECOUNT, FILESIZE, COMMENT, TIME) VALUES('123456', 'Bee', 'B', ?, ?, "
                                           "1, 10, '', ?)");
                // Bind order follows the three placeholders: sent time now, expiry an hour on,
                // item time 30 minutes back.
                insert.addBindValue(now);
                insert.addBindValue(now + 3600);
                insert.addBindValue(now - 1800);
                written = written && insert.exec();
                // The change is reported only after a successful insert, from the worker thread.
                if (written)
                    DbChanges::instance()->notification("B");
                // Query and connection end inside the inner scope so removeDatabase runs with no
                // object still using "worker".
                insert.finish();
                db.close();
            }
            QSqlDatabase::removeDatabase("worker");
        });
        // Joining before the checks makes written and the report final.
        worker.join();
        QVERIFY(written);
        QTRY_COMPARE_WITH_TIMEOUT(shows(box.master->deviceItem("B"), "badge"), QString("count 1"), 2000);
        QCOMPARE(heard, QThread::currentThread());
    }

    // What changes with time alone: a notification or a resumable transfer's key that expires
    // leaves the badge when it expires, by the list's one clock; no entry runs a clock of its own.
    void expiryNeedsNoWrite_data()
    {
        QTest::addColumn<QString>("expiring");
        QTest::addColumn<QString>("before");
        QTest::newRow("notification") << "note"
                                      << "count 1";
        QTest::newRow("resumable transfer's key") << "key"
                                                  << "warning";
    }
    void expiryNeedsNoWrite()
    {
        QFETCH(QString, expiring);
        QFETCH(QString, before);
        ListSandbox box;
        for (const char* spec : {"A:0:30", "B:0:20"})
            addPeer(spec);
        const QDateTime now = QDateTime::currentDateTime();
        // Expiry two seconds ahead lets the test wait for it in real time.
        const QDateTime expiry = now.addSecs(2);
        if (expiring == "note")
            QVERIFY(NotificationSQLManager::instance()->write(NotificationContain(
                        RecptKeyInfo("100000", "Bee", "B", now, expiry, 1, 10, "", QByteArray()), now.addSecs(-1800))) >
                    0);
        else
            QVERIFY(writeResumable("B", now.addSecs(-1800), expiry) > 0);
        box.master->start();
        MasterDevItem* entry = box.master->deviceItem("B");
        QCOMPARE(shows(entry, "badge"), before);
        // fromSecsSinceEpoch drops the milliseconds, so the due time is compared in whole seconds.
        QCOMPARE(entry->nextTimeChange(), QDateTime::fromSecsSinceEpoch(expiry.toSecsSinceEpoch()));
        for (const QString& id : box.master->deviceIds())
            QVERIFY(box.master->deviceItem(id)->findChildren<QTimer*>().isEmpty());
        QVERIFY(box.master->clock()->isActive());
        // The list's clock is due no later than the two-second expiry.
        QVERIFY(box.master->clock()->remainingTime() <= 2000);
        // Up to 6000 ms for the clock to fire and the badge to clear with no table write.
        QTRY_COMPARE_WITH_TIMEOUT(shows(box.master->deviceItem("B"), "badge"), QString("none"), 6000);
        // Nothing else is due but the day's end for today's times: the clock sleeps a minute at most.
        const QDateTime next = box.master->deviceItem("B")->nextTimeChange();
        // After the expiry, nothing is due, or only the next midnight.
        QVERIFY(!next.isValid() || next == QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));
        QVERIFY(!box.master->clock()->isActive() || box.master->clock()->remainingTime() <= MasterWidget::kClockMaxMs);
    }

    // Every write of the three tables is reported with the device it concerns (empty: any
    // device), on the main thread before the writer's call returns to it.
    void everyWriteIsReported_data()
    {
        // "kind" names the one signal expected, or "all" for all three; "device" is the id it must
        // carry, empty for any device.
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("device");
        QTest::newRow("peer inserted") << "peer insert"
                                       << "peer"
                                       << "N";
        QTest::newRow("peer listed") << "peer insertOrUpdate"
                                     << "peer"
                                     << "N";
        QTest::newRow("peer deleted") << "peer del"
                                      << "peer"
                                      << "P";
        QTest::newRow("peer hidden") << "peer hide"
                                     << "peer"
                                     << "P";
        QTest::newRow("peer kind") << "peer type"
                                   << "peer"
                                   << "P";
        QTest::newRow("peer link time") << "peer created"
                                        << "peer"
                                        << "P";
        QTest::newRow("peer link key") << "peer link key"
                                       << "peer"
                                       << "P";
        QTest::newRow("history comment") << "history comment"
                                         << "history"
                                         << "P";
        QTest::newRow("history refreshed") << "history refreshed"
                                           << "history"
                                           << "P";
        QTest::newRow("history received") << "history received"
                                          << "history"
                                          << "P";
        QTest::newRow("share taken by a device") << "history share dev"
                                                 << "history"
                                                 << "S2";
        // S's share is deleted first; inserting it again returns -1 yet still reports S.
        QTest::newRow("share taken again") << "history share dev again"
                                           << "history"
                                           << "S";
        QTest::newRow("share out of a room") << "history del share dev"
                                             << "history"
                                             << "S";
        QTest::newRow("shares out of a room") << "history del share devs"
                                              << "history"
                                              << "S";
        // A share not tied to a device is reported with an empty id.
        QTest::newRow("share entry hidden") << "history del share"
                                            << "history"
                                            << "";
        QTest::newRow("shares cleared") << "history del shares"
                                        << "history"
                                        << "";
        QTest::newRow("database opened") << "open"
                                         << "all"
                                         << "";
    }
    void everyWriteIsReported()
    {
        QFETCH(QString, write);
        QFETCH(QString, kind);
        QFETCH(QString, device);
        // Only the database is sandboxed; no widgets are built.
        DbSandbox db;
        PeerDevSQLManager* peers = PeerDevSQLManager::instance();
        HistoryManager* history = HistoryManager::instance();
        addPeer("P:0:-");
        const QDateTime now = QDateTime::currentDateTime();
        const int own = writeResumable("P", now.addSecs(-60), now.addSecs(3600));
        TransFileStateList files;
        files.add(TransFileState("0", "/tmp/a", "a", 1, 1, TransFileState::STAT_FINISHED));
        // An upload share with key "444444" and no peer device, the key S takes below.
        const int share = history->write(HistoryContain(TransTaskType(TransTaskType::SEND_UPLOAD),
                                                        HistoryContain::RESULT_SUCCESS, files, now.addSecs(-30),
                                                        HistoryKeyInfo("444444", "", now.addSecs(3600), false)));
        QVERIFY(own > 0 && share > 0);
        QVERIFY(history->insertRecvShareDev("S", "444444", now) > 0);

        DbChanges* changes = DbChanges::instance();
        // Spies start after the setup writes, so only the chosen write is counted.
        QSignalSpy peer(changes, &DbChanges::peerChanged);
        QSignalSpy room(changes, &DbChanges::historyChanged);
        QSignalSpy note(changes, &DbChanges::notificationChanged);
        if (write == "peer insert")
            QVERIFY(peers->insert(PeerDevContain("N"), PeerDevSQLManager::DEV_NEARBY) > 0);
        else if (write == "peer insertOrUpdate")
            peers->insertOrUpdate("N", PeerDevSQLManager::DEV_LISTED, false);
        else if (write == "peer del")
            QVERIFY(peers->del("P"));
        else if (write == "peer hide")
            QVERIFY(peers->updateHide("P", true));
        else if (write == "peer type")
            QVERIFY(peers->updateType("P", PeerDevSQLManager::DEV_NEARBY));
        else if (write == "peer created")
            QVERIFY(peers->updateCrateTime("P", now));
        else if (write == "peer link key")
            QVERIFY(peers->updateShareLinkKey("P", "444444"));
        else if (write == "history comment")
            QVERIFY(history->updateComment(own, "again"));
        else if (write == "history refreshed")
            QVERIFY(history->updateRefreshed(own, false));
        else if (write == "history received")
            QVERIFY(history->updateReceived("222222", true, now));
        else if (write == "history share dev")
            QVERIFY(history->insertRecvShareDev("S2", "444444", now) > 0);
        else if (write == "history share dev again") {
            QVERIFY(history->delRecvShare("S"));
            // Clears the report of the delete, leaving only the repeated insert.
            room.clear();
            QCOMPARE(history->insertRecvShareDev("S", "444444", now), -1);  // visible again
        } else if (write == "history del share dev")
            QVERIFY(history->delRecvShare("S", share));
        else if (write == "history del share devs")
            QVERIFY(history->delRecvShare("S"));
        else if (write == "history del share")
            QVERIFY(history->del(share));
        else if (write == "history del shares")
            QVERIFY(history->delShare());
        else if (write == "open")
            QVERIFY(SQL::instance()->init());
        else
            QFAIL("unknown write");

        // Collects the first argument of every emission, the id each report carries.
        auto devices = [](const QSignalSpy& spy) {
            QStringList ids;
            for (const QList<QVariant>& call : spy)
                ids << call.first().toString();
            return ids;
        };
        const bool all = kind == "all";
        // The device must appear in the matching signal and in no other; the failure message lists
        // the ids that did come.
        QVERIFY2(devices(peer).contains(device) == (all || kind == "peer"), qPrintable(devices(peer).join(',')));
        QVERIFY2(devices(room).contains(device) == (all || kind == "history"), qPrintable(devices(room).join(',')));
        QCOMPARE(devices(note).contains(device), all);
        // Apart from opening the database, only the one kind's signal fires, and no write here
        // fires the notification signal.
        if (!all) {
            QCOMPARE(peer.isEmpty(), kind != "peer");
            QCOMPARE(room.isEmpty(), kind != "history");
            QVERIFY(note.isEmpty());
        }
    }

    // Moves stay between the first device and the last; a hidden row is passed over (upwards
    // for Up and End); every move shows the device's room.
    void keyboard_data()
    {
        // Positions are 1-based into deviceIds(), A to D, which are also list rows since row 0 is
        // the home item.
        QTest::addColumn<int>("from");  // 0: nothing selected yet
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<int>("to");
        QTest::newRow("down from nothing") << 0 << "down" << 0 << 1;
        // With nothing selected, Up also lands on the first device.
        QTest::newRow("up from nothing") << 0 << "up" << 0 << 1;
        QTest::newRow("up at the first") << 1 << "up" << 0 << 1;
        QTest::newRow("down at the last") << 4 << "down" << 0 << 4;
        QTest::newRow("page down clamps") << 2 << "pagedown" << 0 << 4;
        QTest::newRow("page up clamps") << 4 << "pageup" << 0 << 1;
        QTest::newRow("home") << 3 << "home" << 0 << 1;
        QTest::newRow("end") << 1 << "end" << 0 << 4;
        // Row 2 is hidden, so Down from 1 lands on 3.
        QTest::newRow("down over hidden") << 1 << "down" << 2 << 3;
        QTest::newRow("up over hidden") << 3 << "up" << 2 << 1;
        // Row 4 is hidden, so End stops at 3.
        QTest::newRow("end over hidden") << 1 << "end" << 4 << 3;
        // Row 1 is hidden, so Home lands on 2.
        QTest::newRow("home over hidden") << 3 << "home" << 1 << 2;
    }
    void keyboard()
    {
        QFETCH(int, from);
        QFETCH(QString, move);
        QFETCH(int, hidden);
        QFETCH(int, to);
        ListSandbox box;
        // Last items 1 to 4 minutes ago give the order A, B, C, D.
        for (const char* spec : {"A:0:1", "B:0:2", "C:0:3", "D:0:4"})
            addPeer(spec);
        box.master->start();
        QCOMPARE(box.master->deviceIds(), (QStringList{"A", "B", "C", "D"}));
        MasterList* list = box.master->list();
        // getAt takes a list row, which is the same number as the 1-based device position.
        if (hidden > 0)
            list->getAt(hidden)->setHide(true);
        // Selecting before the spy is made keeps this selection out of the count.
        if (from > 0)
            box.master->selectDevice(box.master->deviceIds().at(from - 1));
        QSignalSpy selected(box.master, &MasterWidget::sendSigSelectedDev);
        if (move == "down")
            box.master->moveDown();
        else if (move == "up")
            box.master->moveUp();
        else if (move == "pagedown")
            box.master->movePageDown();
        else if (move == "pageup")
            box.master->movePageUp();
        else if (move == "home")
            box.master->moveHome();
        else
            box.master->moveEnd();
        const QString id = box.master->deviceIds().at(to - 1);
        QCOMPARE(box.master->selectedDevice(), id);
        QCOMPARE(list->currentRow(), to);
        QVERIFY(box.master->deviceItem(id)->isSelected());
        // One selection signal even when the move is clamped, as Up at the first device.
        QCOMPARE(selected.count(), 1);
        QVERIFY(box.slave->isCurrentView(id));
    }

    // What the entry's menu offers.
    void menu_data()
    {
        QTest::addColumn<bool>("nearby");
        QTest::addColumn<bool>("my");
        QTest::addColumn<bool>("transfer");
        QTest::addColumn<bool>("push");
        QTest::addColumn<bool>("self");
        QTest::addColumn<QString>("items");
        // Each row gives nearby, own, transfer running, takes pushes and this device, then the
        // expected action words in order.
        QTest::newRow("recent") << false << false << false << true << false << "send remove";
        QTest::newRow("recent without pushes") << false << false << false << false << false << "remove";
        QTest::newRow("this device") << false << false << false << true << true << "remove";
        QTest::newRow("nearby") << true << false << false << true << false << "send";
        QTest::newRow("nearby without pushes") << true << false << false << false << false << "";
        QTest::newRow("own device") << false << true << false << true << false << "send";
        QTest::newRow("while a transfer runs") << false << false << true << true << false << "send";
        QTest::newRow("transfer, no pushes") << false << false << true << false << false << "";
    }
    void menu()
    {
        QFETCH(bool, nearby);
        QFETCH(bool, my);
        QFETCH(bool, transfer);
        QFETCH(bool, push);
        QFETCH(bool, self);
        QFETCH(QString, items);
        QStringList names;
        // Any action other than SEND_FILES is written as "remove".
        for (MasterMenu::Action action : MasterMenu::actions(nearby, my, transfer, push, self))
            names << (action == MasterMenu::SEND_FILES ? "send" : "remove");
        QCOMPARE(names.join(' '), items);
        // With no actions no menu widget is built.
        if (names.isEmpty())
            return;
        MasterMenu shown("X", MasterMenu::actions(nearby, my, transfer, push, self));
        QCOMPARE(shown.width(), MasterMenu::kWidth);
        // Two actions make the menu 62 high, one makes it 32.
        QCOMPARE(shown.height(), names.size() == 2 ? 62 : 32);
        QCOMPARE(shown.button(MasterMenu::REMOVE) != nullptr, names.contains("remove"));
    }

    // A right click on a nearby device that takes no pushes opens nothing; on a recent one the
    // menu opens below the cursor, or above it near the bottom of the window.
    void rightClickMenu()
    {
        ListSandbox box;
        addPeer("A:0:1");
        addPeer("N:1:-");
        // N is stored and then announced as taking no pushes.
        PeerDevSQLManager::instance()->update(PeerDevContain("N", "n", "N", "linux", false, QByteArray()));
        box.master->show();
        box.master->start();
        DevInfoNearbyList near;
        near.add(DevInfoNearby("N", "N", "N", "linux", false));
        box.master->recvSigDevInfoList(near);
        // A right click on N builds no menu.
        QTest::mouseClick(box.master->deviceItem("N"), Qt::RightButton);
        QVERIFY(!box.master->deviceItem("N")->menu());
        QTest::mouseClick(box.master->deviceItem("A"), Qt::RightButton);
        // The QPointer becomes null when the menu is deleted, which the wait after close() relies
        // on.
        QPointer<MasterMenu> menu = box.master->deviceItem("A")->menu();
        QVERIFY(menu);
        QVERIFY(menu->isVisible());
        menu->close();
        QTRY_VERIFY(!menu);
        const QRect area(0, 0, 800, 600);
        // 100 + 62 fits inside 600, so the menu opens at the cursor.
        QCOMPARE(MasterMenu::placement(QPoint(10, 100), 62, area), QPoint(10, 100));
        // 560 + 62 would pass 600, so it opens above: 560 − 62 = 498.
        QCOMPARE(MasterMenu::placement(QPoint(10, 560), 62, area), QPoint(10, 498));
    }

    // The empty list paints its invitation; the left pane is dark, the list white.
    void emptyList()
    {
        ListSandbox box;
        box.master->start();
        // The one row is the home item.
        QCOMPARE(box.master->list()->count(), 1);
        QCOMPARE(box.master->list()->emptyTitle(), QString("No Recent Device Found."));
        QCOMPARE(box.master->palette().color(QPalette::Window), QColor(53, 63, 84));
    }
};

// qExec returns the number of failed tests, which the caller can use as an exit code.
int runDeviceListTests(int argc, char** argv)
{
    TestDeviceList test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_devicelist.moc"
