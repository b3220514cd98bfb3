#include <QMimeData>
#include <QScrollBar>
#include <QtTest>

#include "dbsandbox.h"
#include "modalhelper.h"
#include "suites.h"
#include "ui/room/datelineitem.h"
#include "ui/kit/custombutton.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/room/loadhistoryitem.h"
#include "ui/room/notificationitem.h"
#include "ui/room/roombottombar.h"
#include "ui/room/roomtopbar.h"
#include "ui/send/sendfilelistunit.h"
#include "ui/send/sendfilewidget.h"
#include "ui/room/slavedevview.h"
#include "ui/room/slaveviewlist.h"
#include "ui/shell/slavewidget.h"
#include "ui/room/unreadlineitem.h"

namespace {

const QString kPeer = "ROOM-PEER";

// A bare timeline row of a given time, for the placement rules.
class TimedRow : public CustomItem {
public:
    explicit TimedRow(const QDateTime& time) : time_(time) { setFixedHeight(30); }
    QDateTime getTime() const override { return time_; }

private:
    QDateTime time_;
};

QDateTime base() { return QDateTime::fromSecsSinceEpoch(1780000000); }

int writeEntry(const QString& peer, const QDateTime& time, TransTaskType::Type type = TransTaskType::SEND_HYBRID)
{
    TransFileStateList files;
    files.add(TransFileState("0", "/home/u/a.txt", "a.txt", 100, 100, TransFileState::STAT_FINISHED));
    HistoryContain entry(TransTaskType(type), HistoryContain::RESULT_SUCCESS, files, time,
                         HistoryKeyInfo("123456", "", time.addSecs(600), false));
    entry.setPeerDev(peer);
    return HistoryManager::instance()->write(entry);
}

int writeNote(const QString& peer, const QDateTime& time)
{
    return NotificationSQLManager::instance()->write(NotificationContain(
        RecptKeyInfo("654321", "Ann", peer, time, time.addSecs(600), 1, 100, "hi", QByteArray()), time));
}

void addPeer(const QString& id, bool push)
{
    PeerDevSQLManager::instance()->insert(PeerDevContain(id, "Ann's laptop", "Ann", "linux", push, QByteArray()),
                                          PeerDevSQLManager::DEV_LISTED);
}

// The times of the rows, separators as "date" and "unread".
QStringList shape(const SlaveViewList& list)
{
    QStringList rows;
    for (int i = 0; i < list.count(); ++i) {
        CustomItem* item = list.getAt(i);
        if (qobject_cast<DateLineItem*>(item))
            rows << "date";
        else if (qobject_cast<UnReadLineItem*>(item))
            rows << "unread";
        else
            rows << QString::number(base().secsTo(item->getTime()));
    }
    return rows;
}

QList<qint64> cardTimes(const SlaveViewList& list)
{
    QList<qint64> times;
    for (int i = 0; i < list.count(); ++i) {
        CustomItem* item = list.getAt(i);
        if (qobject_cast<LoadHistoryItem*>(item) || qobject_cast<NotificationItem*>(item))
            times << item->getTime().toSecsSinceEpoch();
    }
    return times;
}

}  // namespace

// A room's timeline and the room around it, on a real database, with the real cards.
class TestRooms : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { clearQuitRequest(); }
    void cleanup() { SlaveWidget::cleanUp(); }

    // Where a row of a given time goes: rows of equal time stay in arrival order, "Unread
    // Message" counts as the last visit's time, and a date line refuses the placement.
    void findIndex_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("time");
        QTest::addColumn<int>("index");
        QTest::newRow("empty") << QStringList() << 5 << 0;
        QTest::newRow("older than all") << QStringList{"10", "20"} << 5 << 0;
        QTest::newRow("equal to the first") << QStringList{"10", "20"} << 10 << 1;
        QTest::newRow("between") << QStringList{"10", "20", "30"} << 25 << 2;
        QTest::newRow("after equal times") << QStringList{"10", "20", "20", "30"} << 20 << 3;
        QTest::newRow("newest") << QStringList{"10", "20"} << 20 << 2;
        QTest::newRow("before the unread line") << QStringList{"10", "U25", "30"} << 24 << 1;
        QTest::newRow("unread time below the line") << QStringList{"10", "U25", "30"} << 25 << 2;
        QTest::newRow("after the unread line") << QStringList{"10", "U25"} << 40 << 2;
        QTest::newRow("date line stops") << QStringList{"D", "10", "20"} << 15 << -1;
    }
    void findIndex()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, time);
        QFETCH(int, index);
        DbSandbox db;
        SlaveViewList list(kPeer, nullptr);
        QCOMPARE(list.count(), 0);
        for (const QString& row : rows) {
            if (row == "D")
                list.addItemAtTail(new DateLineItem(base().date()));
            else if (row.startsWith('U'))
                list.addItemAtTail(new UnReadLineItem(base().addSecs(row.mid(1).toInt())));
            else
                list.addItemAtTail(new TimedRow(base().addSecs(row.toInt())));
        }
        QCOMPARE(list.findIndex(base().addSecs(time)), index);
    }

    // The room opens with the newest four entries and the notifications among them; each page
    // read at the top adds older ones in time order with their notifications, date lines before
    // every new day, until nothing is left; reaching the top then adds nothing and stays put.
    void pagesOlderEntriesInOrder()
    {
        DbSandbox db;
        addPeer(kPeer, true);
        const QDateTime day = base();
        // Ten entries an hour apart; notifications in between and older than all.
        QList<qint64> expected;
        for (int i = 0; i < 10; ++i) {
            QVERIFY(writeEntry(kPeer, day.addSecs(i * 3600)) > 0);
            expected << day.addSecs(i * 3600).toSecsSinceEpoch();
        }
        for (int offset : {-7200, -3600, 5400, 30600}) {
            QVERIFY(writeNote(kPeer, day.addSecs(offset)) > 0);
            expected << day.addSecs(offset).toSecsSinceEpoch();
        }
        writeEntry("SOMEONE-ELSE", day.addSecs(100));
        std::sort(expected.begin(), expected.end());

        QWidget window;
        window.resize(560, 400);
        auto* list = new SlaveViewList(kPeer, &window);
        list->setGeometry(window.rect());
        // Entries 6 to 9 and the notification between 8 and 9.
        QCOMPARE(cardTimes(*list), expected.mid(expected.size() - 5));
        QCOMPARE(shape(*list).first(), QString("date"));

        int pages = 0;
        while (list->loadPrev(1) > 0)
            ++pages;
        QCOMPARE(cardTimes(*list), expected);
        QCOMPARE(pages, 6 + 2);  // six entries, then one notification a page once the history ran out
        QSet<QDate> days;
        for (qint64 t : expected)
            days.insert(QDateTime::fromSecsSinceEpoch(t).date());
        QCOMPARE(shape(*list).count("date"), days.size());

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScrollBar* bar = list->verticalScrollBar();
        QVERIFY(bar->maximum() > 1);
        QSignalSpy paged(list, &SlaveViewList::pageLoaded);
        const int rows = list->count();
        CustomItem* top = list->getAt(1);
        bar->setValue(bar->minimum());
        QVERIFY(paged.wait(5000));
        QCOMPARE(paged.first().first().toInt(), 0);
        QCOMPARE(list->count(), rows);
        QCOMPARE(list->getAt(1), top);
        QCOMPARE(bar->value(), 1);
    }

    // Days change between entries: one date line before the first card of every day.
    void dateLinesPerDay()
    {
        DbSandbox db;
        const QDateTime day = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
        writeEntry(kPeer, day);
        writeEntry(kPeer, day.addSecs(3600));
        writeEntry(kPeer, day.addDays(1));
        writeNote(kPeer, day.addDays(3));
        SlaveViewList list(kPeer, nullptr);
        QStringList kinds;
        for (const QString& row : shape(list))
            kinds << (row == "date" ? "date" : "card");
        QCOMPARE(kinds, (QStringList{"date", "card", "card", "date", "card", "date", "card"}));
        auto* first = qobject_cast<DateLineItem*>(list.getAt(0));
        QCOMPARE(first->date(), day.date());
        QCOMPARE(first->height(), DateLineItem::kHeight);
    }

    // Showing a room puts "Unread Message" above what came after the last visit (rows of the
    // same second as the visit below it) and records this visit.
    void unreadLineOnShow()
    {
        DbSandbox db;
        addPeer(kPeer, true);
        const QDateTime visit = QDateTime::currentDateTime().addSecs(-600);
        writeEntry(kPeer, visit.addSecs(-60));
        writeEntry(kPeer, QDateTime::fromSecsSinceEpoch(visit.toSecsSinceEpoch()));
        writeNote(kPeer, visit.addSecs(60));
        PeerDevSQLManager::instance()->updateExposedTime(kPeer, visit);
        SlaveWidget* slave = SlaveWidget::instance();
        slave->resize(560, 500);
        slave->show();
        slave->showDevView(kPeer);
        SlaveViewList* list = slave->room(kPeer)->list();
        const QStringList rows = shape(*list);
        const int line = rows.indexOf("unread");
        QVERIFY2(line > 0, qPrintable(rows.join(' ')));
        QCOMPARE(rows.count("unread"), 1);
        QCOMPARE(list->getAt(line + 1)->getTime().toSecsSinceEpoch(), visit.toSecsSinceEpoch());
        QVERIFY(list->getAt(line - 1)->getTime() < visit.addSecs(-1));
        const QDateTime recorded = PeerDevSQLManager::instance()->getExposedTime(kPeer);
        QVERIFY(qAbs(recorded.secsTo(QDateTime::currentDateTime())) < 5);

        // Back to the room after another device's: the line moves to the new visit's time (the
        // end, nothing newer), and there is still only one.
        slave->showHome();
        slave->showDevView(kPeer);
        QCOMPARE(shape(*list).count("unread"), 1);
        QCOMPARE(shape(*list).last(), QString("unread"));
    }

    // A device that received a shared entry: the room reads older pages until that entry's time
    // is loaded, then the entry is added once however often it is announced.
    void silentLoadReachesTheEntry()
    {
        DbSandbox db;
        const QDateTime newest = QDateTime::currentDateTime().addSecs(-60);
        QList<int> ids;
        for (int i = 0; i < 12; ++i)
            ids << writeEntry(kPeer, newest.addSecs(-3600 * i));
        SlaveWidget* slave = SlaveWidget::instance();
        slave->showDevView(kPeer);
        SlaveViewList* list = slave->room(kPeer)->list();
        QCOMPARE(cardTimes(*list).size(), SlaveViewList::kFirstPage);
        // The time as the listener has it: the entry's, read back from the database.
        const QDateTime target = HistoryManager::instance()->read(ids.at(9)).getTime();
        slave->silentLoad(kPeer, target);
        QCOMPARE(list->oldestLoadedTime().toSecsSinceEpoch(), newest.addSecs(-3600 * 10).toSecsSinceEpoch());
        QCOMPARE(cardTimes(*list).size(), 11);
        slave->addDevHistory(kPeer, ids.at(9));
        slave->addDevHistory(kPeer, ids.at(9));
        QCOMPARE(cardTimes(*list).size(), 11);
        // Another device's room is left alone.
        slave->addDevHistory("NOBODY", ids.at(0));
        QVERIFY(!slave->room("NOBODY"));
    }

    // Keys move over the cards only (never a date or unread line); going up from the oldest card
    // loaded brings in the next older one first.
    void keyboardOverCards()
    {
        DbSandbox db;
        const QDateTime newest = QDateTime(QDate(2026, 5, 4), QTime(12, 0));
        for (int i = 0; i < 8; ++i)
            writeEntry(kPeer, newest.addSecs(-6 * 3600 * i));
        SlaveViewList list(kPeer, nullptr);
        auto selectedTime = [&list] { return list.getAt(list.selectedIndex())->getTime(); };
        QCOMPARE(selectedTime(), newest);
        list.moveEnd();
        QCOMPARE(selectedTime(), newest);
        list.moveUp();
        QCOMPARE(selectedTime(), newest.addSecs(-6 * 3600));
        list.movePageUp();  // five cards up, but only four are loaded: stops at the oldest
        QCOMPARE(selectedTime(), newest.addSecs(-3 * 6 * 3600));
        QCOMPARE(cardTimes(list).size(), 4);
        list.moveUp();  // from the oldest: one more is read, then the move
        QCOMPARE(cardTimes(list).size(), 5);
        QCOMPARE(selectedTime(), newest.addSecs(-4 * 6 * 3600));
        list.moveHome();
        QCOMPARE(cardTimes(list).size(), 6);
        QCOMPARE(selectedTime(), newest.addSecs(-5 * 6 * 3600));
        list.movePageDown();
        QCOMPARE(selectedTime(), newest);
        QVERIFY(!qobject_cast<DateLineItem*>(list.getAt(list.selectedIndex())));
    }

    // The room's delete button asks, then clears its stored history and its cards; No keeps all.
    void deleteAllHistory()
    {
        DbSandbox db;
        addPeer(kPeer, true);
        writeEntry(kPeer, base());
        writeNote(kPeer, QDateTime::currentDateTime().addSecs(-30));
        SlaveWidget* slave = SlaveWidget::instance();
        slave->showDevView(kPeer);
        SlaveDevView* room = slave->room(kPeer);
        QCOMPARE(cardTimes(*room->list()).size(), 2);
        for (int answer : {0, 1}) {
            QString question;
            ModalHelper<CustomPopUpWidget> helper([&](CustomPopUpWidget* box) {
                question = box->text();
                box->answer(answer);
            });
            room->topBar()->deleteButton()->click();
            QCOMPARE(question, QString("Are You Sure You Want To Delete All History?"));
            QCOMPARE(cardTimes(*room->list()).size(), answer ? 0 : 2);
            QCOMPARE(HistoryManager::instance()->readLast(kPeer).isValid(), !answer);
            QCOMPARE(NotificationSQLManager::instance()->readLast(kPeer).isValid(), !answer);
        }
    }

    // Only a device that takes pushes and is not this one gets the send button, the caption and
    // drops.
    void sendableRule_data()
    {
        QTest::addColumn<bool>("push");
        QTest::addColumn<bool>("self");
        QTest::addColumn<bool>("sendable");
        QTest::newRow("peer taking pushes") << true << false << true;
        QTest::newRow("peer without pushes") << false << false << false;
        QTest::newRow("this device") << true << true << false;
    }
    void sendableRule()
    {
        QFETCH(bool, push);
        QFETCH(bool, self);
        QFETCH(bool, sendable);
        DbSandbox db;
        const QString id = self ? QString("THIS-DEVICE") : kPeer;
        if (self)
            GlobalConfig::instance()->setDeviceID(id);
        addPeer(id, push);
        SlaveWidget* slave = SlaveWidget::instance();
        slave->resize(560, 500);
        slave->show();
        slave->showDevView(id);
        SlaveDevView* room = slave->room(id);
        QCOMPARE(room->isSendable(), sendable);
        QCOMPARE(room->sendButton()->isVisible(), sendable);
        QCOMPARE(room->bottomBar()->isCaptionVisible(), sendable);

        QTemporaryDir dir;
        writeFile(dir.filePath("a.txt"), "x");
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(dir.filePath("a.txt"))});
        QDragEnterEvent enter(room->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(room, &enter);
        QCOMPARE(enter.isAccepted(), sendable);
        QDropEvent drop(room->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(room, &drop);
        QCOMPARE(room->pushWindow() != nullptr, sendable);
        if (SendFileWidget* window = room->pushWindow()) {
            QTRY_COMPARE(window->fileBox()->paths(), QStringList{dir.filePath("a.txt")});
            window->close();
        }
    }
};

int runRoomsTests(int argc, char** argv)
{
    TestRooms test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_rooms.moc"
