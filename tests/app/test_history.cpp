/*
 * Tests the history store on a real database file created for each test by DbSandbox. Entries are
 * built with entry() or as explicit HistoryContain objects, written through HistoryManager::write,
 * then read back by id, by device "room", by share, or by live key. The checks cover
 * round-tripping of all fields and of hostile text, atomic writes, paging and hidden rows, key
 * expiry and resumable entries. HistoryWriteHelper is also tested: it maps a task's finish state
 * to a result and turns a TransInfoGroup into an entry. rows() counts raw table rows, so hiding
 * and deleting can be told apart.
 */
#include <QtTest>

#include "dbsandbox.h"
#include "eventwords.h"
#include "suites.h"
#include "task/paramdownload.h"
#include "task/paramupload.h"
#include "task/transinfogroup.h"

namespace {

// A fixed base time keeps every time comparison exact. Offsets are added in seconds.
const QDateTime kBase = QDateTime::fromSecsSinceEpoch(1700000000);

// File i gets size 100*(i+1) and is marked finished, except file 0, which stays in STAT_OTHER.
// Three files give sizes 100+200+300 = 600, with two of them transferred.
TransFileStateList fileList(const QStringList& names)
{
    TransFileStateList list;
    for (int i = 0; i < names.size(); ++i)
        list.add(TransFileState(QString::number(i), "/home/u/" + names[i], names[i], 100 * (i + 1), 100 * (i + 1),
                                i == 0 ? TransFileState::STAT_OTHER : TransFileState::STAT_FINISHED));
    return list;
}

// Builds a successful entry with two files whose key expires 600 s after its time. The peer device
// is set only when peer is non-empty, which makes entries with an empty peer into shares.
HistoryContain entry(TransTaskType::Type type, const QString& peer, const QDateTime& time,
                     const QString& key = "123456", HistoryContain::TransResult result = HistoryContain::RESULT_SUCCESS)
{
    HistoryContain c(TransTaskType(type), result, fileList({"a.txt", "b.jpg"}), time,
                     HistoryKeyInfo(key, "", time.addSecs(600), false));
    if (!peer.isEmpty())
        c.setPeerDev(peer);
    return c;
}

// Returns the new row id, or -1 when the write fails.
int write(const HistoryContain& c) { return HistoryManager::instance()->write(c); }

// Returns the row count of a raw table, or -1 if the query gives no row.
int rows(const QString& table)
{
    QSqlQuery q = SQL::instance()->select(QString("SELECT COUNT(*) FROM %1").arg(table));
    return q.next() ? q.value(0).toInt() : -1;
}

QList<int> ids(const QList<HistoryContain>& list)
{
    QList<int> out;
    for (const HistoryContain& c : list)
        out << c.getID();
    return out;
}

}  // namespace

// The history tables through HistoryManager and HistoryWriteHelper, on a real database file.
class TestHistory : public QObject {
    Q_OBJECT

    HistoryManager* history() { return HistoryManager::instance(); }

private slots:
    // Sets every field, including a thumbnail with bytes 0xFF and 0x00, and checks that all of
    // them read back the same.
    void writesAndReadsBackAnEntry()
    {
        DbSandbox db;
        HistoryContain c(TransTaskType(TransTaskType::RECV_HYBRID), HistoryContain::RESULT_PEER_CANCEL,
                         fileList({"a.txt", "b.jpg", "c.mkv"}), kBase,
                         HistoryKeyInfo("987654", "https://t.example/link/987654", kBase.addSecs(86400), false));
        c.setPeerDev("peer-1");
        c.setComment("for you");
        c.setRecvPath("/home/u/Downloads");
        // The explicit length of 14 keeps the embedded zero byte and everything after it in the
        // thumbnail.
        c.setMainThumb(QByteArray("\xFF\xD8jpeg-bytes\x00\x01", 14));
        const int id = write(c);
        QVERIFY(id > 0);

        const HistoryContain r = history()->read(id);
        QVERIFY(r.isValid());
        QCOMPARE(r.getID(), id);
        QCOMPARE(r.getTransTaskType().getType(), TransTaskType::RECV_HYBRID);
        QCOMPARE(r.getResult(), HistoryContain::RESULT_PEER_CANCEL);
        QCOMPARE(r.getTime(), kBase);
        QCOMPARE(r.getPeerDev(), QString("peer-1"));
        QCOMPARE(r.getComment(), QString("for you"));
        QCOMPARE(r.getRecvPath(), QString("/home/u/Downloads"));
        QCOMPARE(r.getMainThumb(), c.getMainThumb());
        QCOMPARE(r.getTransFileInfo().getFileCount(), 3);
        QCOMPARE(r.getTransFileInfo().getTransCount(), 2);  // the first file only started
        QCOMPARE(r.getTransFileInfo().getFileSize(), qint64(600));
        QCOMPARE(r.getKeyInfo().getKey(), QString("987654"));
        QCOMPARE(r.getKeyInfo().getUrl(), QString("https://t.example/link/987654"));
        QCOMPARE(r.getKeyInfo().getExpTime(), kBase.addSecs(86400));
        QCOMPARE(r.getFileStateList().count(), 0);  // files are read on demand
        const TransFileStateList stored = history()->readFileStateList(id);
        QCOMPARE(stored.count(), 3);
        for (int i = 0; i < 3; ++i) {
            // The hash key of each file reads back as its index in hexadecimal.
            QCOMPARE(stored.getAt(i).getHashKey(), QString::number(i, 16));
            QCOMPARE(stored.getAt(i).getName(), c.getFileStateList().getAt(i).getName());
            QCOMPARE(stored.getAt(i).getPath(), c.getFileStateList().getAt(i).getPath());
            QCOMPARE(stored.getAt(i).getFileSize(), c.getFileStateList().getAt(i).getFileSize());
            QCOMPARE(stored.getAt(i).getTransState(), c.getFileStateList().getAt(i).getTransState());
        }
        // Only one entry exists, so the next id has no row and reading it gives an invalid entry.
        QVERIFY(!history()->read(id + 1).isValid());
    }

    // Quotes, placeholders and SQL fragments in every text are data, nothing else.
    void hostileTextsRoundTripUnchanged()
    {
        DbSandbox db;
        const QStringList hostile = {
            "say \"hi\"",      "it's",     "%1 %2 %9", "\"); DROP TABLE MAIN; --", "x\" OR \"1\"=\"1",
            "’ünïcødé 文件 😀", ":THUMB ?", "a\nb\tc"};
        // An unrelated row written first shows that none of the hostile texts reaches other rows.
        const int bystander = write(entry(TransTaskType::SEND_DIRECT, "bystander", kBase));
        QVERIFY(bystander > 0);
        for (const QString& text : hostile) {
            HistoryContain c(TransTaskType(TransTaskType::SEND_DIRECT), HistoryContain::RESULT_SUCCESS,
                             fileList({text + ".txt", "dir/" + text}), kBase.addSecs(10),
                             HistoryKeyInfo(text, text, kBase.addSecs(600), false));
            c.setPeerDev(text);
            c.setComment(text);
            const int id = write(c);
            QVERIFY2(id > 0, qPrintable(text));
            const HistoryContain r = history()->read(id);
            QCOMPARE(r.getPeerDev(), text);
            QCOMPARE(r.getComment(), text);
            QCOMPARE(r.getKeyInfo().getKey(), text);
            QCOMPARE(history()->readFileStateList(id).getAt(0).getName(), text + ".txt");
            QCOMPARE(history()->readFileStateList(id).getAt(1).getPath(), "/home/u/dir/" + text);
            // Room look-up: the text is used as the peer device. Only the one entry written for it
            // comes back.
            QCOMPARE(ids(history()->read(text, kBase.addSecs(60), 10)), QList<int>{id});
            QVERIFY(history()->updateComment(id, text + text));
            QCOMPARE(history()->read(id).getComment(), text + text);
            // Key look-up by key, peer and time. The key's expiry is 600 s after kBase+10, so it
            // is still live at kBase.
            QCOMPARE(history()->read(text, text, kBase).getID(), id);  // the live-key look-up
        }
        // Nothing else was touched.
        QCOMPARE(rows("MAIN"), hostile.size() + 1);
        QCOMPARE(history()->read(bystander).getComment(), QString());
        // A delete by device for a text that looks like SQL reports success but hides nothing
        // belonging to the bystander.
        QVERIFY(history()->del(QString("\" OR 1=1 --")));
        QVERIFY(history()->read(bystander).isValid());
    }

    // A write that fails halfway leaves nothing behind.
    void failedWriteLeavesNoRows()
    {
        // The trigger rejects the third of the four FILE inserts, partway through the write.
        DbSandbox db;
        QVERIFY(
            SQL::instance()->update("CREATE TRIGGER poison BEFORE INSERT ON FILE WHEN NEW.NAME = 'poison' "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        HistoryContain c(TransTaskType(TransTaskType::SEND_DIRECT), HistoryContain::RESULT_SUCCESS,
                         fileList({"ok1", "ok2", "poison", "ok3"}), kBase, HistoryKeyInfo());
        c.setPeerDev("dev");
        // The failed write leaves no row in any of the three tables, so the MAIN row and the first
        // two FILE rows were rolled back too.
        QCOMPARE(write(c), -1);
        QCOMPARE(rows("MAIN"), 0);
        QCOMPARE(rows("FILE"), 0);
        QCOMPARE(rows("DAYLINK"), 0);
        // The connection is usable afterwards (no transaction left open).
        QVERIFY(write(entry(TransTaskType::SEND_DIRECT, "dev", kBase)) > 0);
        // Two rows, because entry() always adds two files.
        QCOMPARE(rows("FILE"), 2);
    }

    // Writes 2500 file rows in one entry. The last one reads back with its name, and its hash key
    // is 2499 in hexadecimal, "9c3".
    void manyFilesInOneWrite()
    {
        DbSandbox db;
        QStringList names;
        for (int i = 0; i < 2500; ++i)
            names << QString("file%1.bin").arg(i);
        HistoryContain c(TransTaskType(TransTaskType::RECV_DIRECT), HistoryContain::RESULT_SUCCESS, fileList(names),
                         kBase, HistoryKeyInfo());
        const int id = write(c);
        QVERIFY(id > 0);
        const TransFileStateList back = history()->readFileStateList(id);
        QCOMPARE(back.count(), 2500);
        QCOMPARE(back.getAt(2499).getName(), QString("file2499.bin"));
        QCOMPARE(back.getAt(2499).getHashKey(), QString("9c3"));
    }

    // a and b have the same device and the same second, so b is stored at kBase+1. c has another
    // device and keeps kBase.
    void sameSecondIsStoredOneSecondApart()
    {
        DbSandbox db;
        const int a = write(entry(TransTaskType::SEND_DIRECT, "dev", kBase));
        const int b = write(entry(TransTaskType::RECV_DIRECT, "dev", kBase));
        const int c = write(entry(TransTaskType::SEND_DIRECT, "other", kBase));
        QCOMPARE(history()->read(a).getTime(), kBase);
        QCOMPARE(history()->read(b).getTime(), kBase.addSecs(1));
        QCOMPARE(history()->read(c).getTime(), kBase);
    }

    // No key: the DAYLINK row is there all the same, empty, expiring when the record was made.
    void entryWithoutKeyGetsItsKeyRow()
    {
        // The expiry is the time of writing, not the entry's time of kBase. That is why it is
        // checked to lie between just before the write and now.
        DbSandbox db;
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        HistoryContain c(TransTaskType(TransTaskType::SEND_DIRECT), HistoryContain::RESULT_FAILED, fileList({"a"}),
                         kBase, HistoryKeyInfo());
        const int id = write(c);
        QCOMPARE(rows("DAYLINK"), 1);
        const HistoryKeyInfo key = history()->readKeyInfo(id);
        QCOMPARE(key.getKey(), QString(""));
        QCOMPARE(key.getUrl(), QString(""));
        QVERIFY(key.getExpTime() >= before && key.getExpTime() <= QDateTime::currentDateTime());
        // An id with no key row gives an expiry at epoch second 0.
        QCOMPARE(history()->readKeyInfo(id + 5).getExpTime().toSecsSinceEpoch(), qint64(0));
    }

    // A room: the device's own transfers plus the shares it received, newest first, in pages
    // strictly older than the last one seen; hidden rows never show.
    void roomPagesAndHiddenRows()
    {
        // Device entries lie at kBase+0, +100 … +600. The entry for "other" at +150 never shows in
        // the room of "dev".
        DbSandbox db;
        QList<int> dev;  // oldest first
        for (int i = 0; i < 7; ++i)
            dev << write(entry(i % 2 ? TransTaskType::RECV_DIRECT : TransTaskType::SEND_DIRECT, "dev",
                               kBase.addSecs(100 * i), QString("1000%1").arg(i)));
        write(entry(TransTaskType::SEND_DIRECT, "other", kBase.addSecs(150)));
        const int share = write(entry(TransTaskType::SEND_UPLOAD, "", kBase.addSecs(250), "555555"));
        const int shareElse = write(entry(TransTaskType::SEND_UPLOAD, "", kBase.addSecs(260), "666666"));
        const QDateTime now = kBase.addSecs(300);
        // The share written at +250 expires at +850. It is linked at +300, which is still live,
        // and the link at +2000 is refused as expired.
        QVERIFY(history()->insertRecvShareDev("dev", "555555", now) > 0);
        QCOMPARE(history()->insertRecvShareDev("dev", "555555", now), -1);                  // already there
        QCOMPARE(history()->insertRecvShareDev("dev", "999999", now), -1);                  // no such live key
        QCOMPARE(history()->insertRecvShareDev("dev", "555555", kBase.addSecs(2000)), -1);  // expired

        const QDateTime end = kBase.addSecs(10000);
        // First page from a time after everything: the three newest entries of the device, at 600,
        // 500 and 400.
        QCOMPARE(ids(history()->read("dev", end, 3)), (QList<int>{dev[6], dev[5], dev[4]}));
        // The next page is strictly older than dev[4]'s time of 400: dev[3] at 300, the linked
        // share at 250 and dev[2] at 200.
        QCOMPARE(ids(history()->read("dev", history()->read(dev[4]).getTime(), 3)),
                 (QList<int>{dev[3], share, dev[2]}));
        // Strictly older than kBase+100 leaves only dev[0], at kBase itself.
        QCOMPARE(ids(history()->read("dev", kBase.addSecs(100), 3)), QList<int>{dev[0]});
        QCOMPARE(history()->readLast("dev").getID(), dev[6]);
        // A device that only received a share has that share in its room.
        QVERIFY(history()->insertRecvShareDev("sharedev", "666666", now) > 0);
        QCOMPARE(ids(history()->read("sharedev", end, 3)), QList<int>{shareElse});
        // Shares are listed newest first: shareElse at 260, then share at 250. A limit of 260
        // leaves out shareElse because the bound is strict.
        QCOMPARE(ids(history()->readShare(end, 5)), (QList<int>{shareElse, share}));
        QCOMPARE(ids(history()->readShare(kBase.addSecs(260), 5)), QList<int>{share});

        QVERIFY(history()->del(dev[6]));
        QVERIFY(!history()->read(dev[6]).isValid());
        QCOMPARE(history()->readLast("dev").getID(), dev[5]);
        QVERIFY(history()->delRecvShare("dev", share));
        QVERIFY(!ids(history()->read("dev", end, 10)).contains(share));
        // After delRecvShare, inserting the link again returns -1, yet the share is back in the
        // room of "dev".
        QCOMPARE(history()->insertRecvShareDev("dev", "555555", now), -1);  // shown again
        QVERIFY(ids(history()->read("dev", end, 10)).contains(share));
        QVERIFY(history()->delRecvShare("dev"));
        QVERIFY(history()->del(QString("dev")));
        QVERIFY(history()->read("dev", end, 10).isEmpty());
        QVERIFY(!history()->readLast("dev").isValid());
        QCOMPARE(history()->read("other", end, 10).size(), 1);
        QVERIFY(history()->delShare());
        QVERIFY(history()->readShare(end, 5).isEmpty());
        // 7 device entries, 1 for "other" and 2 shares make 10. Every deletion above only hid
        // rows.
        QCOMPARE(rows("MAIN"), 10);  // hidden, never deleted
    }

    // Five entries at kBase+0 … +4 with keys expiring 600 s later. At kBase+60 all of them are
    // live, and by kBase+700 all have expired.
    void liveKeysAndResumableEntries()
    {
        DbSandbox db;
        const QDateTime now = kBase.addSecs(60);
        const int hybridFailed =
            write(entry(TransTaskType::SEND_HYBRID, "dev", kBase, "111111", HistoryContain::RESULT_FAILED));
        write(entry(TransTaskType::RECV_UPLOAD, "dev", kBase.addSecs(1), "222222", HistoryContain::RESULT_SELF_CANCEL));
        write(entry(TransTaskType::SEND_DIRECT, "dev", kBase.addSecs(2), "333333", HistoryContain::RESULT_FAILED));
        write(entry(TransTaskType::RECV_HYBRID, "dev", kBase.addSecs(3), "444444", HistoryContain::RESULT_SUCCESS));
        const int shareFailed =
            write(entry(TransTaskType::SEND_UPLOAD, "", kBase.addSecs(4), "555555", HistoryContain::RESULT_FAILED));

        // Two of the four entries for "dev" count as resumable. The extension below shows that the
        // failed hybrid send is one of them.
        QCOMPARE(history()->readResumedCount("dev", now), 2);
        QCOMPARE(history()->readFailedLast("dev", now).getKeyInfo().getKey(), QString("222222"));
        QCOMPARE(history()->readResumedCountShare(now), 1);
        // Expired keys cannot be resumed.
        QCOMPARE(history()->readResumedCount("dev", kBase.addSecs(700)), 0);
        QVERIFY(!history()->readFailedLast("dev", kBase.addSecs(700)).isValid());
        QCOMPARE(history()->readResumedCountShare(kBase.addSecs(700)), 0);
        // Extending the expiry brings one back, marked refreshed.
        QVERIFY(history()->update(hybridFailed, "new words", kBase.addSecs(5000)));
        // Moving the hybrid send's expiry to kBase+5000 makes it resumable again at +700. The
        // update also replaces its comment and sets the refreshed mark.
        QCOMPARE(history()->readResumedCount("dev", kBase.addSecs(700)), 1);
        QCOMPARE(history()->read(hybridFailed).getComment(), QString("new words"));
        QVERIFY(history()->read(hybridFailed).getKeyInfo().isRefreshed());
        QVERIFY(history()->updateRefreshed(hybridFailed, false));
        QVERIFY(!history()->readKeyInfo(hybridFailed).isRefreshed());

        // The failed share's key maps to its id while live and to -1 once expired. A key that
        // belongs to a device entry is not a share key.
        QCOMPARE(history()->getMainIDShareKey("555555", now), shareFailed);
        QCOMPARE(history()->getMainIDShareKey("555555", kBase.addSecs(700)), -1);
        QVERIFY(history()->isShareKey("555555", now));
        QVERIFY(!history()->isShareKey("111111", now));
        // Key look-up needs the matching peer device. The same key with another device gives an
        // invalid entry.
        QCOMPARE(history()->read("111111", "dev", now).getID(), hybridFailed);
        QVERIFY(!history()->read("111111", "else", now).isValid());
        // Marks the share with this live key as received. The device entry with another key is
        // left as it was.
        QVERIFY(history()->updateReceived("555555", true, now));
        QVERIFY(history()->read(shareFailed).getReceived());
        QVERIFY(!history()->read(hybridFailed).getReceived());
    }

    // A cancel becomes a self or peer cancel depending on the flag. An error is always a failure,
    // even after cancelling here, and an unknown code counts as success.
    void convertsFinishStates_data()
    {
        QTest::addColumn<int>("finish");
        QTest::addColumn<bool>("selfCancel");
        QTest::addColumn<int>("result");
        QTest::newRow("success") << int(Ostrel::BaseTask::FINISHED_SUCCESS) << false
                                 << int(HistoryContain::RESULT_SUCCESS);
        QTest::newRow("cancelled here") << int(Ostrel::BaseTask::FINISHED_CANCEL) << true
                                        << int(HistoryContain::RESULT_SELF_CANCEL);
        QTest::newRow("cancelled there") << int(Ostrel::BaseTask::FINISHED_CANCEL) << false
                                         << int(HistoryContain::RESULT_PEER_CANCEL);
        QTest::newRow("failed") << int(Ostrel::BaseTask::FINISHED_ERROR) << false << int(HistoryContain::RESULT_FAILED);
        QTest::newRow("failed after own cancel")
            << int(Ostrel::BaseTask::FINISHED_ERROR) << true << int(HistoryContain::RESULT_FAILED);
        QTest::newRow("other code") << 0 << true << int(HistoryContain::RESULT_SUCCESS);
    }
    void convertsFinishStates()
    {
        QFETCH(int, finish);
        QFETCH(bool, selfCancel);
        QFETCH(int, result);
        QCOMPARE(int(HistoryWriteHelper::convertToResult(finish, selfCancel)), result);
    }

    // A group as the receive flow fills it becomes an entry with the receive folder.
    void writeHelperBuildsTheEntry()
    {
        // The receive folder is set in GlobalConfig first, because the helper copies it into
        // entries built from a download.
        DbSandbox db;
        GlobalConfig::instance()->setRecvPath(db.box().root());
        TransInfoGroup group;
        group.setParam(ParamDownload("123456", "", ""));
        group.setTransTaskType(TransTaskType(TransTaskType::RECV_DIRECT));
        group.setFileStateList(fileList({"x.txt"}));
        group.setStartTime(kBase);
        group.setKey("123456");
        group.setExpTime(kBase.addSecs(600));
        group.setFinishState(Ostrel::BaseTask::FINISHED_CANCEL);
        group.setSelfCancel(true);
        group.setPeerDevID("dev");
        // write() converts the cancel flagged as self-made into RESULT_SELF_CANCEL and returns the
        // new id.
        const int id = HistoryWriteHelper::instance()->write(group);
        const HistoryContain r = history()->read(id);
        QCOMPARE(r.getResult(), HistoryContain::RESULT_SELF_CANCEL);
        QCOMPARE(r.getRecvPath(), db.box().root());
        QCOMPARE(r.getKeyInfo().getKey(), QString("123456"));
        QCOMPARE(r.isComment(), false);

        // With upload parameters the built entry has no receive folder, but it still carries the
        // comment and the thumbnail.
        group.setParam(ParamUpload(fileList({"x.txt"}), ParamUpload::MODE_DIRECT));
        group.setComment("c");
        group.setMainThumb("thumb");
        const HistoryContain sent = HistoryWriteHelper::instance()->create(group);
        QVERIFY(!sent.isRecvPath());
        QCOMPARE(sent.getComment(), QString("c"));
        QCOMPARE(sent.getMainThumb(), QByteArray("thumb"));
        // create() only builds the entry and writes nothing, so it has no id and reports invalid.
        QVERIFY(!sent.isValid());
    }
};

// Runs every test slot of TestHistory with the given command-line arguments and returns QTest's
// result code.
int runHistoryTests(int argc, char** argv)
{
    TestHistory test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_history.moc"
