/*
 * Exercises the history database through the SQL singleton and the history, peer-device and
 * notification managers, each test on a DbSandbox whose data folder and database path it reads.
 * Helpers build history entries for a chosen peer and file count and count the rows of a table, so
 * a test can check what reached the file. An OtherConnection on the same file acts as another
 * program: it builds an older schema, holds the write lock or keeps a read snapshot open. Several
 * tests close every connection with DbSandbox::closeAll and then run GlobalConfig and SQL init
 * again, so the next open sees changes made to the file from outside.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QSqlRecord>
#include <QtTest>

#include "dbsandbox.h"
#include "filemodes.h"
#include "suites.h"

namespace {

// Builds n finished file states whose id, path and name come from the index and whose file and
// transferred sizes are both 10 + i; for n = 2 that gives ids "0" and "1" with sizes 10 and 11.
TransFileStateList files(int n)
{
    TransFileStateList list;
    for (int i = 0; i < n; ++i)
        list.add(TransFileState(QString::number(i), QString("/tmp/f%1").arg(i), QString("f%1").arg(i), 10 + i, 10 + i,
                                TransFileState::STAT_FINISHED));
    return list;
}

// A successful direct-send entry for the given peer with nFiles files and key "123456", expiring
// 600 seconds after time. With the default of two files, each write is expected to add one MAIN
// row and two FILE rows. The default time is taken anew at each call.
HistoryContain entry(const QString& peer, int nFiles = 2, const QDateTime& time = QDateTime::currentDateTime())
{
    HistoryContain c(TransTaskType(TransTaskType::SEND_DIRECT), HistoryContain::RESULT_SUCCESS, files(nFiles), time,
                     HistoryKeyInfo("123456", "", time.addSecs(600), false));
    c.setPeerDev(peer);
    return c;
}

// Counts rows through the SQL singleton's select and returns -1 when the query yields no row, so a
// failing database is told apart from an empty table. The table name is pasted into the statement,
// so only fixed names from this file go here.
int rows(const QString& table)
{
    QSqlQuery q = SQL::instance()->select(QString("SELECT COUNT(*) FROM %1").arg(table));
    return q.next() ? q.value(0).toInt() : -1;
}

// Tables a usable database must hold after init, whether it was created fresh, migrated or rebuilt
// after damage.
const QStringList kTables = {"MAIN", "FILE", "DAYLINK", "PEERDEVTABLENAME", "NOTIFICATION", "RECVSHAREDEV"};

}  // namespace

// The database file itself: creation, migration of older files, and what happens when the file
// is damaged, read-only, locked or cannot be made at all.
class TestSql : public QObject {
    Q_OBJECT

private slots:
    // A first start must create the folder, the file, every table and the WAL journal mode; a
    // restart on that file must then add no table, lose no row and set nothing aside.
    void createsEverythingFromNothingOnce()
    {
        DbSandbox db;
        QVERIFY(QFileInfo(db.dataDir() + "/history").isDir());
        QVERIFY(QFileInfo::exists(db.dbPath()));
        for (const QString& table : kTables)
            QVERIFY2(SQL::instance()->tables().contains(table), qPrintable(table));
        // with ERRORCODE, why a transfer failed, and ROUTE, how its bytes went
        QCOMPARE(SQL::instance()->record("MAIN").count(), 17);
        QCOMPARE(SQL::instance()->record("PEERDEVTABLENAME").count(), 13);
        // WAL, so a reader never holds up the write of a finished transfer.
        QSqlQuery mode = SQL::instance()->select("PRAGMA journal_mode");
        QVERIFY(mode.next());
        QCOMPARE(mode.value(0).toString(), QString("wal"));
        mode.finish();

        QVERIFY(HistoryManager::instance()->write(entry("dev")) > 0);
        const QStringList before = SQL::instance()->tables();
        // The restart reopens the existing file; equal table lists before and after show that init
        // adds nothing to a current schema.
        db.restart();
        QCOMPARE(SQL::instance()->tables(), before);
        // One entry with the default two files: one MAIN row and two FILE rows.
        QCOMPARE(rows("MAIN"), 1);
        QCOMPARE(rows("FILE"), 2);
        // An empty set-aside path means the reopened file was not taken for damaged.
        QVERIFY(SQL::instance()->getSetAsidePath().isEmpty());
    }

    // A file made by an older version, without the added columns, keeps its rows and gains the
    // columns with their defaults; the obsolete table goes.
    void migratesAnOlderDatabase()
    {
        // With false the sandbox leaves the database unopened; init is called explicitly below,
        // once the old-style file exists.
        DbSandbox db(false);
        QDir().mkpath(db.dataDir() + "/history");
        {
            // The scope closes this connection before init, so the program's own open sees the
            // finished old file.
            OtherConnection old(db.dbPath(), "old");
            QVERIFY(
                old.exec("CREATE TABLE MAIN (ID INTEGER PRIMARY KEY,TYPE INTEGER NOT NULL,TIME INTEGER NOT NULL,"
                         "RESULT INTEGER NOT NULL,PEERDEV TEXT,RECVPATH TEXT,COMMENT TEXT)"));
            QVERIFY(
                old.exec("CREATE TABLE FILE (ID INTEGER PRIMARY KEY,NAME TEXT NOT NULL,PATH TEXT NOT NULL,"
                         "FILESIZE INTEGER NOT NULL,TRANSSIZE INTEGER NOT NULL,RESULT INTEGER NOT NULL,"
                         "MAINID INTEGER NOT NULL,FOREIGN KEY(MAINID) REFERENCES MAIN(ID))"));
            QVERIFY(
                old.exec("CREATE TABLE DAYLINK (ID INTEGER PRIMARY KEY,KEY TEXT NOT NULL,URL TEXT NOT NULL,"
                         "EXPTIME INTEGER NOT NULL,MAINID INTEGER NOT NULL,FOREIGN KEY(MAINID) REFERENCES MAIN(ID))"));
            QVERIFY(
                old.exec("CREATE TABLE PEERDEVTABLENAME (DEVID TEXT PRIMARY KEY,DEVNAME TEXT,PROFILE TEXT,"
                         "OSTYPE TEXT,HASPUSHID INTEGER,LASTUPDATETIME INTEGER,THUMB BLOB)"));
            QVERIFY(
                old.exec("CREATE TABLE NOTIFICATION (ID INTEGER PRIMARY KEY,KEY TEXT NOT NULL,PROFILE TEXT NOT "
                         "NULL,PEERDEV TEXT NOT NULL,SENTTIME INTEGER NOT NULL,EXPIRESTIME INTEGER NOT NULL,"
                         "FILECOUNT INTEGER NOT NULL,FILESIZE INTEGER NOT NULL,COMMENT TEXT,THUMB BLOB)"));
            // A table the migration is expected to drop.
            QVERIFY(old.exec("CREATE TABLE REMOVEDTDEVTOSEND (DEVID TEXT)"));
            // One row in each old table, linked through MAINID 1, checks that rows survive the
            // added columns.
            QVERIFY(
                old.exec("INSERT INTO MAIN (TYPE, TIME, RESULT, PEERDEV, RECVPATH, COMMENT) "
                         "VALUES(2, 1500000000, 0, 'oldpeer', '/recv', 'old comment')"));
            QVERIFY(
                old.exec("INSERT INTO FILE (NAME, PATH, FILESIZE, TRANSSIZE, RESULT, MAINID) "
                         "VALUES('a.txt', '/recv/a.txt', 5, 5, 5, 1)"));
            QVERIFY(old.exec("INSERT INTO DAYLINK (KEY, URL, EXPTIME, MAINID) VALUES('654321', '', 1500000600, 1)"));
            QVERIFY(old.exec("INSERT INTO PEERDEVTABLENAME (DEVID, DEVNAME) VALUES('oldpeer', 'Old PC')"));
            QVERIFY(
                old.exec("INSERT INTO NOTIFICATION (KEY, PROFILE, PEERDEV, SENTTIME, EXPIRESTIME, FILECOUNT, "
                         "FILESIZE) VALUES('111222', 'Ann', 'oldpeer', 1, 2, 3, 4)"));
        }
        QVERIFY(SQL::instance()->init());
        QVERIFY(!SQL::instance()->tables().contains("REMOVEDTDEVTOSEND"));
        QVERIFY(SQL::instance()->tables().contains("RECVSHAREDEV"));
        for (const char* column :
             {"EXPENDED", "RECEIVED", "THUMB", "FILECOUNT", "TRANSCOUNT", "FILESIZE", "TRANSSIZE", "HIDE", "ROUTE"})
            QVERIFY2(SQL::instance()->record("MAIN").contains(column), column);
        for (const char* column : {"LASTEXPOSEDTIME", "LASTCOMMENT", "HIDDEN", "TYPE", "CREATETIME", "SHRELINKKEY"})
            QVERIFY2(SQL::instance()->record("PEERDEVTABLENAME").contains(column), column);
        QVERIFY(SQL::instance()->record("NOTIFICATION").contains("TIME"));
        QVERIFY(SQL::instance()->record("DAYLINK").contains("REFRESHED"));

        const HistoryContain old = HistoryManager::instance()->read(1);
        QVERIFY(old.isValid());
        QCOMPARE(old.getPeerDev(), QString("oldpeer"));
        QCOMPARE(old.getComment(), QString("old comment"));
        // Counts and sizes missing from the old schema read back as -1, the default the added
        // columns get.
        QCOMPARE(old.getTransFileInfo().getFileCount(), -1);
        QCOMPARE(old.getTransFileInfo().getTransCount(), -1);
        QCOMPARE(old.getTransFileInfo().getFileSize(), qint64(-1));
        QCOMPARE(old.getTransFileInfo().getTransSize(), qint64(-1));
        QCOMPARE(old.getReceived(), false);
        QCOMPARE(old.getKeyInfo().getKey(), QString("654321"));
        QCOMPARE(old.getKeyInfo().isRefreshed(), false);
        QCOMPARE(old.getRoute().bits(), 0);  // not known: its card names no route
        QCOMPARE(HistoryManager::instance()->readFileStateList(1).getAt(0).getName(), QString("a.txt"));
        QVERIFY(PeerDevSQLManager::instance()->read("oldpeer").isValid());  // HIDDEN defaulted to 0
        QCOMPARE(NotificationSQLManager::instance()->read(1).getProfile(), QString("Ann"));
        // The TIME column added to NOTIFICATION reads as epoch 0 for the old row.
        QCOMPARE(NotificationSQLManager::instance()->read(1).getTime().toSecsSinceEpoch(), qint64(0));
        // And the migrated file takes new entries like a fresh one.
        QVERIFY(HistoryManager::instance()->write(entry("oldpeer")) > 1);
    }

    // A file that is not a database is kept aside untouched and a new one takes its place.
    void damagedFileIsKeptAside()
    {
        DbSandbox db(false);
        QDir().mkpath(db.dataDir() + "/history");
        // 200 copies of a text line give a file of some size that cannot be read as a database.
        const QByteArray garbage = QByteArray("this is not a database, but somebody's history\n").repeated(200);
        writeFile(db.dbPath(), garbage);
        QVERIFY(SQL::instance()->init());
        const QString aside = SQL::instance()->getSetAsidePath();
        // The set-aside copy sits beside the database with a .damaged- suffix, and its bytes must
        // equal the garbage written.
        QVERIFY(aside.startsWith(db.dbPath() + ".damaged-"));
        QCOMPARE(readFile(aside), garbage);
        for (const QString& table : kTables)
            QVERIFY(SQL::instance()->tables().contains(table));
        QVERIFY(HistoryManager::instance()->write(entry("dev")) > 0);

        // A file whose pages are damaged past the header: the same.
        db.restart();
        // The file rebuilt in the first half opens normally, so this restart sets nothing aside.
        QVERIFY(SQL::instance()->getSetAsidePath().isEmpty());
        // Every connection is closed before the file is written, so the init below opens it
        // afresh.
        DbSandbox::closeAll();
        QFile file(db.dbPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The overwrite starts at byte 100, past the header as the comment above says, and puts
        // 4000 bytes of 0xA5 over what follows.
        file.seek(100);
        file.write(QByteArray(4000, '\xA5'));
        file.close();
        // GlobalConfig is initialised again before SQL, the same order the read-only test uses.
        GlobalConfig::instance()->init();
        SQL::instance()->init();
        // Damage past the header also sets the file aside, and the fresh file takes writes.
        QVERIFY(!SQL::instance()->getSetAsidePath().isEmpty());
        QVERIFY(HistoryManager::instance()->write(entry("dev")) > 0);
    }

    // A read-only file: the history still reads, a write fails cleanly, the settings still save.
    void readOnlyFileReadsAndRefusesWrites()
    {
        DbSandbox db;
        const int id = HistoryManager::instance()->write(entry("dev"));
        QVERIFY(id > 0);
        DbSandbox::closeAll();
        // Owner and group may read; nobody may write.
        QVERIFY(QFile::setPermissions(db.dbPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        {
            // The read-only checks run while modes lives; restoring the mode and reopening happen
            // after the block.
            HonourFileModes modes;
            GlobalConfig::instance()->init();
            SQL::instance()->init();
            QCOMPARE(HistoryManager::instance()->read(id).getPeerDev(), QString("dev"));
            // A time five seconds ahead of now takes in the entry written just before.
            QCOMPARE(HistoryManager::instance()->read("dev", QDateTime::currentDateTime().addSecs(5), 10).size(), 1);
            // -1 is the failed-write result, the same one given when the database cannot open at
            // all.
            QCOMPARE(HistoryManager::instance()->write(entry("dev")), -1);
            QVERIFY(!HistoryManager::instance()->del(id));
            QCOMPARE(NotificationSQLManager::instance()->write(NotificationContain(
                         RecptKeyInfo("1", "p", "dev", QDateTime(), QDateTime(), 1, 1, "", QByteArray()),
                         QDateTime::currentDateTime())),
                     -1);
            // A profile saved, then read back after closing every connection, shows that settings
            // still save while the database refuses writes.
            GlobalConfig::instance()->setProfile("still saved");
            DbSandbox::closeAll();
            GlobalConfig::instance()->init();
            QCOMPARE(GlobalConfig::instance()->getProfile(), QString("still saved"));
        }
        // Owner write is given back so the same file opens normally again.
        QVERIFY(QFile::setPermissions(db.dbPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(readFile(db.dbPath()).isEmpty(), false);
        SQL::instance()->init();
        QVERIFY(SQL::instance()->getSetAsidePath().isEmpty());  // read-only is not damage
        // Only the row written before the mode change remains; the refused write left nothing.
        QCOMPARE(rows("MAIN"), 1);
    }

    // Another program holding the write lock: the write waits its time-out, then fails without a
    // trace; reading goes on; once the lock is gone writing works again.
    void lockedByAnotherConnection()
    {
        DbSandbox db;
        OtherConnection other(db.dbPath());
        // BEGIN IMMEDIATE takes the write lock at once and holds it until the ROLLBACK below, with
        // an uncommitted insert pending.
        QVERIFY(other.exec("BEGIN IMMEDIATE"));
        QVERIFY(other.exec("INSERT INTO MAIN (TYPE, TIME, RESULT, HIDE) VALUES(0, 1, 0, 0)"));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(HistoryManager::instance()->write(entry("dev")), -1);
        // The write must have waited about SQL::kBusyTimeoutMs, less 100 ms of slack, before it
        // gave up.
        QVERIFY(clock.elapsed() >= SQL::kBusyTimeoutMs - 100);
        // The other connection's insert is uncommitted and the failed write added nothing, so this
        // connection counts 0.
        QCOMPARE(rows("MAIN"), 0);
        QCOMPARE(HistoryManager::instance()->read("dev", QDateTime::currentDateTime(), 10).size(), 0);
        // The rollback frees the lock and drops the other insert, so the next write is the only
        // one and adds its two FILE rows.
        QVERIFY(other.exec("ROLLBACK"));
        QVERIFY(HistoryManager::instance()->write(entry("dev")) > 0);
        QCOMPARE(rows("FILE"), 2);
    }

    // A reader in the middle of a long read does not hold up a write.
    void slowReaderDoesNotBlockWrite()
    {
        DbSandbox db;
        QVERIFY(HistoryManager::instance()->write(entry("dev")) > 0);
        OtherConnection reader(db.dbPath());
        // BEGIN and a first read give the reader a snapshot that lasts until its COMMIT.
        QVERIFY(reader.exec("BEGIN"));
        QCOMPARE(reader.value("SELECT COUNT(*) FROM MAIN").toInt(), 1);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(HistoryManager::instance()->write(entry("dev")) > 0);
        // A bound of half the busy time-out shows the write did not wait on the reader.
        QVERIFY(clock.elapsed() < SQL::kBusyTimeoutMs / 2);
        // The reader still sees its snapshot.
        QCOMPARE(reader.value("SELECT COUNT(*) FROM MAIN").toInt(), 1);
        QVERIFY(reader.exec("COMMIT"));
        // After COMMIT a new read sees both rows.
        QCOMPARE(reader.value("SELECT COUNT(*) FROM MAIN").toInt(), 2);
    }

    // No folder can be made: every helper reports the database as closed.
    void unopenableDatabaseGivesEmptyAnswers()
    {
        DbSandbox db(false);
        QDir().mkpath(db.dataDir());
        // A plain file at the history path means the folder cannot be made, so init fails.
        writeFile(db.dataDir() + "/history", "a file where the folder should be");
        QVERIFY(!SQL::instance()->init());
        QVERIFY(!SQL::instance()->isUsable());
        // Each raw helper gives its own failure value: -1 for insert and for the blob update,
        // false for the plain update, an inactive query for select.
        QCOMPARE(SQL::instance()->insert("INSERT INTO MAIN (TYPE) VALUES(?)", {1}), -1);
        QCOMPARE(SQL::instance()->update("UPDATE MAIN SET HIDE=1"), false);
        QCOMPARE(SQL::instance()->update("UPDATE MAIN SET THUMB=:THUMB", ":THUMB", QByteArray("x")), -1);
        QVERIFY(!SQL::instance()->select("SELECT 1").isActive());
        QCOMPARE(HistoryManager::instance()->write(entry("dev")), -1);
        QVERIFY(!HistoryManager::instance()->read(1).isValid());
        QVERIFY(HistoryManager::instance()->read("dev", QDateTime::currentDateTime(), 10).isEmpty());
        QCOMPARE(HistoryManager::instance()->readResumedCount("dev", QDateTime::currentDateTime()), 0);
        QVERIFY(!PeerDevSQLManager::instance()->read("dev").isValid());
        QVERIFY(PeerDevSQLManager::instance()->readAll().isEmpty());
        QVERIFY(!NotificationSQLManager::instance()->readLast("dev").isValid());
        QCOMPARE(NotificationSQLManager::instance()->unShowCount("dev", QDateTime::currentDateTime()), 0);
        // Nothing was seeded, so a later start with a working database still seeds.
        QCOMPARE(GlobalConfig::instance()->getFirstInitPeerDevTable(), false);
    }
};

// Runs every slot of TestSql with the given arguments and returns QTest's count of failed tests.
int runSqlTests(int argc, char** argv)
{
    TestSql test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_sql.moc"
