// Starts the client's services as "--tray" does, fills its database with a few devices, their
// history and pushed keys, and shows the main window: the device list with its badges and, for
// the "room" scene, a room whose newest card is a transfer in progress below older history
// cards. Used to take the screenshots of the rooms (docs/screenshots/take-rooms.sh).
//   trovanti-room-demo room|list
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <memory>

#include "core/commandline.h"
#include "core/singleappinstance.h"
#include "core/startupsequence.h"
#include "ui/shell/shellstartup.h"
#include "db/historymanager.h"
#include "db/notificationsqlmanager.h"
#include "db/peerdevsqlmanager.h"
#include "ui/shell/mainwidget.h"
#include "ui/home/masterwidget.h"
#include "ui/shell/slavewidget.h"
#include "ui/room/transtaskitem.h"

namespace {

// Draws a 480x320 picture: a vertical gradient from a at the top to b at the bottom, with a dark
// green triangle from the two bottom corners' side up to (170, 150). It saves the picture as
// dir/name, in the format QImage picks from the extension, and returns that path.
QString photo(const QString& dir, const QString& name, const QColor& a, const QColor& b)
{
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, a);
    sky.setColorAt(1, b);
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(40, 80, 60));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygon({QPoint(0, 320), QPoint(170, 150), QPoint(340, 320)}));
    painter.end();
    const QString path = dir + "/" + name;
    image.save(path);
    return path;
}

// Reads the picture at path, fits it into 160x160 keeping its shape (480x320 becomes 160x107) and
// returns it as PNG bytes. A path that cannot be read gives a null image and empty bytes, which
// history() then leaves out.
QByteArray png(const QString& path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage(path).scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
    return bytes;
}

// File ids are their indexes as text ("0", "1", ...), and names come from the path string alone,
// so the files need not exist. With done each file is fully transferred and finished; otherwise 0
// bytes are transferred, in state 0.
TransFileStateList files(const QList<QPair<QString, qint64>>& list, bool done)
{
    TransFileStateList states;
    for (int i = 0; i < list.size(); ++i)
        states.add(TransFileState(QString::number(i), list[i].first, QFileInfo(list[i].first).fileName(),
                                  list[i].second, done ? list[i].second : 0, done ? TransFileState::STAT_FINISHED : 0));
    return states;
}

// PeerDevContain takes the name before the profile, the reverse of this helper's order. type is
// cast unchecked to DevType.
void peer(const QString& id, const QString& profile, const QString& name, const QString& os, int type)
{
    PeerDevSQLManager::instance()->insert(PeerDevContain(id, name, profile, os, true, QByteArray()),
                                          static_cast<PeerDevSQLManager::DevType>(type));
}

// The key is "402" followed by the time's seconds modulo 1000, not zero-padded: seconds ending in
// 045 give "40245". It expires 600 s after time. The thumbnail is set only when there is one.
void history(const QString& id, TransTaskType::Type type, const TransFileStateList& list, const QDateTime& time,
             const QString& comment, const QByteArray& thumb)
{
    HistoryContain entry(
        TransTaskType(type), HistoryContain::RESULT_SUCCESS, list, time,
        HistoryKeyInfo("402" + QString::number(time.toSecsSinceEpoch() % 1000), "", time.addSecs(600), false));
    entry.setPeerDev(id);
    entry.setComment(comment);
    entry.setRecvPath(QDir::homePath() + "/Downloads");
    if (!thumb.isEmpty())
        entry.setMainThumb(thumb);
    HistoryManager::instance()->write(entry);
}

// Writes count notifications for the device, each with key 510000+i, 3 files of 5242880 bytes and
// an expiry 8 hours after time. Each is stamped i seconds later than the previous one, so their
// order is fixed.
void notes(const QString& id, const QString& profile, int count, const QDateTime& time)
{
    for (int i = 0; i < count; ++i) {
        const RecptKeyInfo info(QString::number(510000 + i), profile, id, time, time.addSecs(8 * 3600), 3, 5242880,
                                "Accept Now Or It Will Expire Soon!", QByteArray());
        NotificationSQLManager::instance()->write(NotificationContain(info, time.addSecs(i)));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    auto* app = new SingleAppInstance(argc, argv);
    // A lock that fails means another instance holds it; the demo ends with -1 before starting
    // anything.
    if (!app->lock()) {
        delete app;
        return -1;
    }
    const QString scene = QCoreApplication::arguments().value(1);
    // Only the two scenes are accepted; anything else, or no argument, ends with 2.
    if (scene != "room" && scene != "list") {
        delete app;
        return 2;
    }
    // The services start as for "--tray" whatever the demo's own arguments are.
    const CommandLine commandLine({QString::fromLocal8Bit(argv[0]), "--tray"});
    ShellStartup screens;
    StartupSequence::startServices(commandLine, screens);
    // Only beach.jpg and hills.jpg are written here; the other paths only appear as names in
    // history and cards.
    const QString dir = QDir::temp().filePath("trovanti-room-demo");
    QDir().mkpath(dir);
    const QDateTime now = QDateTime::currentDateTime();

    // Jun's laptop: a day of history and, in the room scene, a send running now.
    peer("demo-jun", "Jun's laptop", "ThinkPad X1", "windows", 0);
    peer("demo-mina", "Mina's Phone", "Galaxy S24", "android", 0);
    peer("demo-office", "Office Desktop", "ubuntu-desk", "linux", 0);
    // Device type 2 for the iPad alone; the others use 0.
    peer("demo-ipad", "Studio iPad", "iPad Pro", "ios", 2);
    // The iPad's creation time is five hours back; the other three get an exposed time three hours
    // back.
    PeerDevSQLManager::instance()->updateCrateTime("demo-ipad", now.addSecs(-5 * 3600));
    for (const char* id : {"demo-jun", "demo-mina", "demo-office"})
        PeerDevSQLManager::instance()->updateExposedTime(id, now.addSecs(-3 * 3600));
    const QString beach = photo(dir, "beach.jpg", QColor(90, 170, 230), QColor(250, 220, 170));
    const QString hills = photo(dir, "hills.jpg", QColor(120, 200, 160), QColor(240, 240, 200));
    history("demo-jun", TransTaskType::RECV_HYBRID,
            files({{beach, 1843200}, {hills, 1024000}, {dir + "/notes.txt", 84211}}, true), now.addDays(-1),
            "Photos from Saturday", png(beach));
    history("demo-jun", TransTaskType::SEND_HYBRID,
            files({{dir + "/Quarterly report.pdf", 3481234}, {dir + "/slides.pptx", 4718592}}, true),
            now.addSecs(-50 * 60), "The report we talked about", QByteArray());
    history("demo-mina", TransTaskType::SEND_DIRECT, files({{beach, 1843200}}, true), now.addSecs(-2 * 3600), "",
            png(beach));
    history("demo-office", TransTaskType::RECV_DIRECT, files({{dir + "/build.log", 120000}}, true), now.addDays(-3), "",
            QByteArray());
    notes("demo-mina", "Mina's Phone", 3, now.addSecs(-20 * 60));
    // 120 notifications for the office desktop against 3 for Mina's phone, so the two counts
    // differ widely in the list.
    notes("demo-office", "Office Desktop", 120, now.addSecs(-90 * 60));

    MainWidget* main = MainWidget::instance();
    main->resize(900, 640);
    main->showWindows();
    if (scene == "room") {
        // Jun's device is selected before the live card is added with the same id.
        MasterWidget::instance()->selectDevice("demo-jun");
        const TransFileStateList list = files({{hills, 1024000},
                                               {dir + "/interview.mp3", 6291456},
                                               {dir + "/IMG_0412.CR2", 9000000},
                                               {dir + "/slides-v2.pptx", 4718592}},
                                              false);
        TransTaskItem* card = SlaveWidget::instance()->addTask(TransTaskType::SEND_HYBRID, list, "demo-jun");
        // The states a direct transfer reports, at a steady 3 MiB/s.
        auto* ticker = new QTimer(card);
        // The lambda is not mutable, so a captured plain qint64 could not be incremented; the
        // shared counter persists across ticks.
        auto step = std::make_shared<qint64>(0);
        QObject::connect(ticker, &QTimer::timeout, card, [card, list, step] {
            // The budget is cumulative: the step count times 3 MiB divided by 5 ticks a second.
            // Tick 1 gives 629145 bytes, all in hills. Tick 2 gives 1258291, which finishes hills
            // (1024000) and puts 234291 into interview.mp3. All 21034048 bytes are done by tick
            // 34, about 6.8 s, before the 9 s quit.
            qint64 budget = (++*step) * 3 * 1024 * 1024 / 5;
            // Each tick reports every file from the first on, with totals, and stops at the first
            // file the budget does not reach; later files send nothing that tick.
            for (int i = 0; i < list.count() && budget > 0; ++i) {
                // A copy is changed and sent; list itself keeps its zero states, so each tick
                // starts again from the full budget.
                TransFileState s = list.getAt(i);
                const qint64 take = qMin(budget, s.getFileSize());
                budget -= take;
                s.setTransSize(take);
                s.setTransState(take == s.getFileSize() ? TransFileState::STAT_FINISHED : TransFileState::STAT_ACTIVE);
                card->sendState(s);
            }
        });
        ticker->start(200);
    }
    // The 9 s run leaves time for the window to settle and the screenshot to be taken; shutdown
    // follows exec.
    QTimer::singleShot(9000, qApp, &QCoreApplication::quit);
    const int status = QApplication::exec();
    StartupSequence::shutdown();
    delete app;
    return status;
}
