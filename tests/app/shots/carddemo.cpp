// Starts the client's services as "--tray" does and shows a room-wide strip of cards built from
// the database of this run; used to take their screenshots (docs/screenshots/take-cards.sh).
//   trovanti-card-demo history|notification|expired|live
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "core/commandline.h"
#include "core/singleappinstance.h"
#include "core/startupsequence.h"
#include "ui/shell/shellstartup.h"
#include "db/historymanager.h"
#include "db/notificationsqlmanager.h"
#include "ui/kit/customlist.h"
#include "ui/room/loadhistorycoreitem.h"
#include "ui/room/loadhistoryitem.h"
#include "ui/room/mainthumb.h"
#include "ui/room/middlebarhistory.h"
#include "ui/room/middlebartranstask.h"
#include "ui/room/notificationitem.h"
#include "ui/room/transtaskcoreitem.h"
#include "ui/room/transtaskitem.h"

namespace {

// A picture of its own for each sample photo, so the rows show real thumbnails.
QString photo(const QString& dir, const QString& name, const QColor& a, const QColor& b)
{
    // Draws a gradient from a at the top to b at the bottom, a pale disc and a dark triangular
    // hill. It saves the image under dir in the format given by the name's suffix and returns the
    // path even if saving fails.
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, a);
    sky.setColorAt(1, b);
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(255, 230, 150));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(340, 110), 46, 46);
    painter.setBrush(QColor(40, 80, 60));
    painter.drawPolygon(QPolygon({QPoint(0, 320), QPoint(150, 170), QPoint(300, 320)}));
    painter.end();
    const QString path = dir + "/" + name;
    image.save(path);
    return path;
}

QByteArray png(const QString& path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Fits the image into 160 by 160 keeping its shape, so a 480 by 320 photo becomes 160 wide and
    // about 107 high; a path that does not load as an image gives an empty array.
    QImage(path).scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
    return bytes;
}

TransFileStateList sampleFiles(const QString& dir, int state)
{
    // Only the three photos exist on disk; the other paths are names with the sizes listed here,
    // never created.
    const QList<QPair<QString, qint64>> files = {
        {photo(dir, "beach.jpg", QColor(90, 170, 230), QColor(250, 220, 170)), 1843200},
        {photo(dir, "harbour.png", QColor(40, 60, 120), QColor(230, 140, 90)), 2457600},
        {dir + "/Quarterly report.pdf", 3481234},
        {dir + "/notes.txt", 84211},
        {photo(dir, "hills.jpg", QColor(120, 200, 160), QColor(240, 240, 200)), 1024000},
        {dir + "/interview.mp3", 6291456},
        {dir + "/slides.pptx", 4718592},
        {dir + "/IMG_0412.CR2", 9000000},
    };
    TransFileStateList list;
    for (int i = 0; i < files.size(); ++i)
        list.add(TransFileState(QString::number(i), files[i].first, QFileInfo(files[i].first).fileName(),
                                files[i].second, state == 5 ? files[i].second : 0, state));
    return list;
}

}  // namespace

int main(int argc, char** argv)
{
    auto* app = new SingleAppInstance(argc, argv);
    // When lock() fails the demo ends with -1 before any service starts.
    if (!app->lock()) {
        delete app;
        return -1;
    }
    // An empty string when no scene is given, which falls through to the return of 2 below.
    const QString scene = QCoreApplication::arguments().value(1);
    // A command line of the program name and "--tray" makes startServices act as for a "--tray"
    // start, whatever arguments this run got.
    const CommandLine commandLine({QString::fromLocal8Bit(argv[0]), "--tray"});
    ShellStartup screens;
    StartupSequence::startServices(commandLine, screens);
    const QString dir = QDir::temp().filePath("trovanti-card-demo");
    QDir().mkpath(dir);
    const QDateTime now = QDateTime::currentDateTime();

    auto* window = new QWidget();
    window->setWindowTitle("Trovanti");
    window->setObjectName("cardDemo");
    window->setStyleSheet("#cardDemo { background-color: #F5F5F5; }");
    window->resize(720, 620);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new CustomList(window);
    list->setStyleSheet(
        "QListWidget { background-color: #F5F5F5; border: none; }"
        "QListWidget { outline: 0; } QListWidget::item, QListWidget::item:hover, QListWidget::item:selected"
        " { background: transparent; }");
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(list);

    const QString peer = "demo-peer-device";
    if (scene == "history") {
        const TransFileStateList files = sampleFiles(dir, 5);
        HistoryContain done(TransTaskType(TransTaskType::RECV_HYBRID), HistoryContain::RESULT_SUCCESS, files,
                            now.addSecs(-1800), HistoryKeyInfo("482915", "", now.addSecs(8 * 3600), false));
        done.setPeerDev(peer);
        done.setComment(QString::fromUtf8("Photos from Saturday and the report we talked about."));
        done.setRecvPath(QDir::homePath() + "/Downloads");
        done.setMainThumb(png(files.getAt(0).getPath()));
        done.setRoute(TransferRoute::fromBits(TransferRoute::DIRECT | TransferRoute::ENCRYPTED));
        // Written to the database and read back by its id, so the card shows the record as stored.
        auto* card = new LoadHistoryItem(HistoryManager::instance()->read(HistoryManager::instance()->write(done)));
        list->addItemAtTail(card);
        TransFileStateList partial = sampleFiles(dir, 5);
        // Files 3 to 7 of the failed send: notes.txt (84211 bytes) keeps 28070 transferred bytes,
        // the rest 0, and all get state 8.
        for (int i = 3; i < partial.count(); ++i) {
            TransFileState s = partial.getAt(i);
            s.setTransSize(i == 3 ? s.getFileSize() / 3 : 0);
            s.setTransState(8);
            partial.update(s);
        }
        HistoryContain failed(TransTaskType(TransTaskType::SEND_HYBRID), HistoryContain::RESULT_FAILED, partial,
                              now.addSecs(-600), HistoryKeyInfo("730164", "", now.addSecs(5 * 3600 + 20 * 60), false));
        failed.setPeerDev(peer);
        failed.setMainThumb(png(partial.getAt(1).getPath()));
        failed.setRoute(
            TransferRoute::fromBits(TransferRoute::DIRECT | TransferRoute::RELAY | TransferRoute::ENCRYPTED));
        list->addItemAtTail(
            new LoadHistoryItem(HistoryManager::instance()->read(HistoryManager::instance()->write(failed))));
        // Runs 300 ms after the event loop starts, tied to card so it is dropped if the card goes
        // first; emitting toggled(true) by hand also reaches whatever listens to that signal.
        QTimer::singleShot(300, card, [card] {
            card->core()->middleBar()->thumb()->setExpanded(true);
            emit card->core()->middleBar()->thumb()->toggled(true);
        });
    } else if (scene == "notification" || scene == "expired") {
        const bool expired = scene == "expired";
        // For "expired" the second time lies a minute in the past, otherwise 9 hours 14 minutes
        // ahead.
        const RecptKeyInfo info("593027", "Jun's laptop", peer, now.addSecs(-120),
                                expired ? now.addSecs(-60) : now.addSecs(9 * 3600 + 14 * 60), 5, 14680064,
                                QString::fromUtf8("Slides for tomorrow, and the recordings. Accept Now Or It Will "
                                                  "Expire Soon!"),
                                png(photo(dir, "cover.jpg", QColor(230, 120, 100), QColor(250, 230, 160))));
        // Read back by the id the write returned, as in the history scene.
        const int id = NotificationSQLManager::instance()->write(NotificationContain(info, now.addSecs(-90)));
        list->addItemAtTail(new NotificationItem(NotificationSQLManager::instance()->read(id)));
    } else if (scene == "live") {
        const TransFileStateList files = sampleFiles(dir, 0);
        auto* card = new TransTaskItem(peer, TransTaskType::SEND_HYBRID, files);
        list->addItemAtTail(card);
        QTimer::singleShot(300, card, [card] {
            card->core()->middleBar()->thumb()->setExpanded(true);
            emit card->core()->middleBar()->thumb()->toggled(true);
        });
        // The states a direct transfer reports, at a steady 2 MiB/s.
        auto* ticker = new QTimer(card);
        // Shared so that every call of the lambda, which holds a copy, advances the same counter.
        auto step = std::make_shared<qint64>(0);
        QObject::connect(ticker, &QTimer::timeout, card, [card, files, step] {
            // A running total, not a per-tick amount: tick n allows n × 2 MiB / 5 bytes, and at
            // one tick per 200 ms that is 2 MiB a second. At tick 5 the 2097152 bytes cover
            // beach.jpg (1843200) in full and leave 253952 for harbour.png.
            qint64 budget = (++*step) * 2 * 1024 * 1024 / 5;
            // Files fill in order from the first; the loop stops when the total runs out, so later
            // files get no update that tick, and finished files are sent again on every tick.
            for (int i = 0; i < files.count() && budget > 0; ++i) {
                TransFileState s = files.getAt(i);
                const qint64 take = qMin(budget, s.getFileSize());
                budget -= take;
                s.setTransSize(take);
                s.setTransState(take == s.getFileSize() ? TransFileState::STAT_FINISHED : TransFileState::STAT_ACTIVE);
                card->sendState(s);
            }
        });
        ticker->start(200);
    } else {
        // Any other scene name returns 2 without showing a window.
        return 2;
    }
    window->show();
    // The window stays up for 9 s, then exec() returns.
    QTimer::singleShot(9000, qApp, &QCoreApplication::quit);
    const int status = QApplication::exec();
    // The window goes before the application object, since Qt widgets need it alive while they are
    // destroyed.
    delete window;
    StartupSequence::shutdown();
    delete app;
    return status;
}
