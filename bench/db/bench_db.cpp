// Times what a device room does against history databases of growing size: the page query a room
// runs when it opens (the newest 20 entries) and the write of one finished transfer. Every
// database has its entries spread over up to 50 devices, about one in twenty a share that one
// device received. The reference is the same work on the 100-entry database in the same run; the
// last line is the worse of the two 100,000/100 ratios. Times are the thread's CPU time, medians of
// rounds. Every room holds at least two pages, so each page query returns a full page of 20 rows
// in every size: a short history spreads over fewer devices rather than giving each a page of two
// rows, which would compare a small page with a full one instead of a short history with a long one.
#include <time.h>

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVector>

#include "db/historymanager.h"
#include "db/sql.h"

namespace {

const int kMaxDevices = 50;
const int kPage = 20;
const qint64 kStart = 1600000000;

// Devices of a history of that size: each gets two pages' worth, so hidden rows and shares taken
// out still leave a full page.
int devicesFor(int entries) { return std::max(1, std::min(kMaxDevices, entries / (2 * kPage))); }

QString device(int i, int devices) { return QString("device-%1-2f7c9a").arg(i % devices, 2, 10, QChar('0')); }

// Fills a fresh database with n entries in one transaction (the way years of use would leave it,
// only faster): rows as HistoryManager writes them, 1 to 5 files each.
void fill(int n)
{
    const int devices = devicesFor(n);
    SQL* sql = SQL::instance();
    sql->update("BEGIN");
    QSqlQuery main(*sql), file(*sql), link(*sql), share(*sql);
    main.prepare(
        "INSERT INTO MAIN (TYPE, TIME, RESULT, PEERDEV, RECVPATH, COMMENT, FILECOUNT, TRANSCOUNT, FILESIZE, "
        "TRANSSIZE, HIDE, THUMB, RECEIVED, EXPENDED) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0)");
    file.prepare("INSERT INTO FILE (NAME, PATH, FILESIZE, TRANSSIZE, RESULT, MAINID) VALUES(?, ?, ?, ?, ?, ?)");
    link.prepare("INSERT INTO DAYLINK (KEY, URL, EXPTIME, REFRESHED, MAINID) VALUES(?, ?, ?, 0, ?)");
    share.prepare("INSERT INTO RECVSHAREDEV (DEVID, HIDE, MAINID) VALUES(?, 0, ?)");
    for (int i = 0; i < n; ++i) {
        const bool isShare = i % 20 == 7;
        const int type = isShare ? 1 : (i % 3 == 0 ? 2 : (i % 3 == 1 ? 0 : 3));
        const int files = 1 + i % 5;
        const qint64 time = kStart + qint64(i) * 60;
        SQL::bindAll(
            main, {type, time, i % 11 == 0 ? 1 : 0, isShare ? QString() : device(i, devices),
                   type == 2 ? QString("/home/user/Downloads") : QString(), QString("comment %1").arg(i), files, files,
                   qint64(files) * 1048576, qint64(files) * 1048576, i % 50 == 0 ? 1 : 0, QByteArray()});
        main.exec();
        const int id = main.lastInsertId().toInt();
        for (int f = 0; f < files; ++f) {
            const QString name = QString("IMG_%1_%2.jpg").arg(i).arg(f);
            SQL::bindAll(file, {name, "/home/user/Pictures/" + name, 1048576, 1048576, 5, id});
            file.exec();
        }
        SQL::bindAll(link,
                     {QString::number(100000 + i % 900000), isShare ? "https://t.example/link/x" : "", time + 600, id});
        link.exec();
        if (isShare) {
            SQL::bindAll(share, {device(i / 20, devices), id});
            share.exec();
        }
    }
    sql->commit();
    sql->update("PRAGMA wal_checkpoint(TRUNCATE)");
}

HistoryContain finishedTransfer(int i)
{
    TransFileStateList files;
    for (int f = 0; f < 3; ++f)
        files.add(TransFileState(QString::number(f), QString("/home/user/new_%1_%2.bin").arg(i).arg(f),
                                 QString("new_%1_%2.bin").arg(i).arg(f), 4096, 4096, 5));
    const QDateTime now = QDateTime::currentDateTime();
    HistoryContain c(TransTaskType(TransTaskType::SEND_DIRECT), HistoryContain::RESULT_SUCCESS, files, now,
                     HistoryKeyInfo("123456", "", now.addSecs(600), false));
    c.setPeerDev(device(i, kMaxDevices));
    return c;
}

// CPU time of this thread: the machine is shared, and time spent waiting for the processor while
// others build is not the database's.
double threadMicros()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

struct Result {
    int entries;
    double pageMicros;
    double writeMicros;
    double bytesPerEntry;
};

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString pathOf(const QString& dir, int entries) { return QString("%1/history-%2.DB").arg(dir).arg(entries); }

// Builds the database of that size and closes it again.
Result prepare(const QString& dir, int entries)
{
    SQL::instance()->init(pathOf(dir, entries));
    fill(entries);
    SQL::cleanUp();
    return {entries, 0, 0, double(QFileInfo(pathOf(dir, entries)).size()) / entries};
}

// One round on one database: the first page of every device's room, then ten finished transfers
// written one by one; those are removed again (untimed), so every round sees the same history.
void round(const QString& dir, int entries, QVector<double>& pages, QVector<double>& writes, double& rows)
{
    SQL::instance()->init(pathOf(dir, entries));
    HistoryManager* history = HistoryManager::instance();
    const QDateTime end = QDateTime::fromSecsSinceEpoch(kStart + qint64(entries) * 60 + 3600);
    const int devices = devicesFor(entries);
    int found = 0;
    // The page query a room runs when it opens: the newest page of 20 of every device.
    auto pageAll = [&] {
        for (int d = 0; d < devices; ++d)
            found += history->read(device(d, devices), end, kPage).size();
    };
    pageAll();  // warm: the statement prepared, the pages mapped
    found = 0;
    double start = threadMicros();
    pageAll();
    pages << (threadMicros() - start) / devices;
    rows = double(found) / devices;

    start = threadMicros();
    for (int i = 0; i < 10; ++i)
        if (history->write(finishedTransfer(i)) < 0)
            std::fprintf(stderr, "bench_db: write failed\n");
    writes << (threadMicros() - start) / 10;
    SQL* sql = SQL::instance();
    for (const char* table : {"FILE", "DAYLINK"})
        sql->update(QString("DELETE FROM %1 WHERE MAINID > ?").arg(table), {entries});
    sql->update("DELETE FROM MAIN WHERE ID > ?", {entries});
    HistoryManager::cleanUp();
    SQL::cleanUp();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_db WORK_DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const int sizes[] = {100, 10000, 100000};
    QVector<Result> results;
    for (int entries : sizes)
        results << prepare(dir, entries);
    // The sizes take turns round by round, so a busy moment of the machine falls on all of them.
    QVector<double> pages[3], writes[3];
    double rows[3] = {0, 0, 0};
    for (int r = 0; r < 25; ++r)
        for (int i = 0; i < 3; ++i)
            round(dir, sizes[i], pages[i], writes[i], rows[i]);
    for (int i = 0; i < 3; ++i) {
        results[i].pageMicros = median(pages[i]);
        results[i].writeMicros = median(writes[i]);
        std::printf(
            "db entries %6d over %2d devices: room page %7.1f us (%4.1f rows), one finished transfer %7.1f us, "
            "%5.0f bytes/entry\n",
            sizes[i], devicesFor(sizes[i]), results[i].pageMicros, rows[i], results[i].writeMicros,
            results[i].bytesPerEntry);
    }
    const Result& small = results.first();
    const Result& middle = results.at(1);
    const Result& large = results.last();
    // The same rows from a history ten times longer: what the indexes are for.
    std::printf("db ratio 100000/10000: room page %.2f, finished-transfer write %.2f\n",
                large.pageMicros / middle.pageMicros, large.writeMicros / middle.writeMicros);
    const double pageRatio = large.pageMicros / small.pageMicros;
    const double writeRatio = large.writeMicros / small.writeMicros;
    std::printf("db ratio 100000/100: room page %.2f, finished-transfer write %.2f (target <= 3)\n", pageRatio,
                writeRatio);
    std::printf("db ratio 100000/100 (worse of the two): %.2f\n", std::max(pageRatio, writeRatio));
    return 0;
}
