// A room with 5,000 history entries against one with 50, in the same run: the time to open the
// room (its timeline on screen) and then to scroll up to the top 20 times, each time bringing in
// the next older page, as a user scrolling back through a long room does. A room reads a page
// at a time, so both should cost about the same; prints the ratio last (target: at most 3).
//   QT_QPA_PLATFORM=offscreen build/bench/ui/bench_ui_room [RUNS]
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "core/globalconfig.h"
#include "db/historymanager.h"
#include "db/notificationsqlmanager.h"
#include "db/peerdevsqlmanager.h"
#include "db/sql.h"
#include "ui/room/slavedevview.h"
#include "ui/room/slaveviewlist.h"
#include "ui/shell/slavewidget.h"

namespace {

const int kScrolls = 20;

void fill(const QString& peer, int entries)
{
    PeerDevSQLManager::instance()->insert(PeerDevContain(peer, peer, peer, "linux", true, QByteArray()),
                                          PeerDevSQLManager::DEV_LISTED);
    const QDateTime newest = QDateTime::currentDateTime().addSecs(-60);
    for (int i = 0; i < entries; ++i) {
        const QDateTime time = newest.addSecs(-qint64(i) * 1800);
        TransFileStateList files;
        files.add(TransFileState("0", "/home/u/report.pdf", "report.pdf", 1000 + i, 1000 + i, 5));
        files.add(TransFileState("1", "/home/u/photo.jpg", "photo.jpg", 2000, 2000, 5));
        HistoryContain entry(TransTaskType(i % 2 ? TransTaskType::SEND_HYBRID : TransTaskType::RECV_HYBRID),
                             HistoryContain::RESULT_SUCCESS, files, time,
                             HistoryKeyInfo(QString::number(100000 + i % 900000), "", time.addSecs(600), false));
        entry.setPeerDev(peer);
        entry.setComment("entry " + QString::number(i));
        HistoryManager::instance()->write(entry);
        if (i % 10 == 5)
            NotificationSQLManager::instance()->write(NotificationContain(
                RecptKeyInfo("654321", peer, peer, time, time.addSecs(600), 1, 10, "hi", QByteArray()),
                time.addSecs(60)));
    }
}

// Milliseconds to open the room of a device in a fresh right pane and scroll back.
double openAndScroll(const QString& peer)
{
    QElapsedTimer clock;
    clock.start();
    SlaveWidget* slave = SlaveWidget::instance();
    slave->resize(560, 600);
    slave->show();
    slave->showDevView(peer);
    QApplication::processEvents();
    SlaveViewList* list = slave->room(peer)->list();
    QSignalSpy paged(list, &SlaveViewList::pageLoaded);
    for (int i = 0; i < kScrolls; ++i) {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->minimum());
        // A room whose cards do not fill it yet has nothing to scroll; the wheel asks instead.
        if (paged.count() == i && list->verticalScrollBar()->maximum() == 0)
            list->moveHome();
        if (paged.count() == i && !paged.wait(5000))
            break;
        QApplication::processEvents();
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    SlaveWidget::cleanUp();
    return ms;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("TROVANTI_ANALYTICS_URL", "");
    QApplication app(argc, argv);
    app.setOrganizationName("Kalvex");
    app.setApplicationName("Trovanti");
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    GlobalConfig::instance()->init();
    SQL::instance()->init();
    // The entries go in without waiting for the disk each time; reading is what is measured.
    SQL::instance()->update("PRAGMA synchronous=OFF");
    QElapsedTimer fillClock;
    fillClock.start();
    fill("BIG-ROOM", 5000);
    fill("SMALL-ROOM", 50);
    std::printf("bench: rooms written in %.1f s\n", fillClock.elapsed() / 1000.0);

    openAndScroll("SMALL-ROOM");  // warm-up: fonts, pictures, statements
    openAndScroll("BIG-ROOM");
    QList<double> big;
    QList<double> small;
    for (int i = 0; i < runs; ++i) {
        // Alternating, so both see the same machine from moment to moment.
        small << openAndScroll("SMALL-ROOM");
        big << openAndScroll("BIG-ROOM");
    }
    const double bigMs = median(big);
    const double smallMs = median(small);
    std::printf("bench: %d runs of each, medians: open and %d pages up: 5000 entries %.1f ms, 50 entries %.1f ms\n",
                runs, kScrolls, bigMs, smallMs);
    std::printf("room ratio (target <= 3.0): %.2f\n", smallMs > 0 ? bigMs / smallMs : 0.0);
    SQL::cleanUp();
    return 0;
}
