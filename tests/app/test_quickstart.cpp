#include <QPointer>
#include <QProcess>
#include <QtTest>

#include "core/commandline.h"
#include "core/startupsequence.h"
#include "sandbox.h"
#include "servicerunner.h"
#include "suites.h"
#include "ui/kit/pictureloader.h"
#include "ui/shell/mainwidget.h"
#include "ui/shell/shellstartup.h"

namespace {

const QString kBanner = "------------V 3.6.19.1------------";
const QString kShown = "MainWidget: window shown";
const QString kPainted = "MainWidget: first paint at";
const QString kEngineLoaded = "EngineLibrary: engine loaded in";
// The engine's network and TLS libraries, and the C++ libraries only the engine uses.
const QStringList kEngineLibraries = {"libcurl",    "libmicrohttpd",      "libssl", "libcrypto", "libgnutls",
                                      "libjsoncpp", "libboost_filesystem"};

// The file log on, every service address on a closed loopback port.
void prepare(Sandbox& box)
{
    const QString closed = QString("http://127.0.0.1:%1/").arg(freeLoopbackPort());
    box.setEnv("TROVANTI_API_URL", (closed + "api/v1/").toUtf8());
    box.setEnv("TROVANTI_PUSH_URL", (closed + "push/v1/").toUtf8());
    box.setEnv("TROVANTI_ANALYTICS_URL", "");
    writeFile(box.settingsFile(), "[General]\nFILELOG=true\n");
}

// Starts the real program with the sandbox's environment, on the headless platform.
void startProgram(QProcess& app, const Sandbox& box, const QStringList& arguments)
{
    QProcessEnvironment env = box.environment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(env);
    app.start(TROVANTI_APP_BIN, arguments);
}

QString logOf(const Sandbox& box) { return QString::fromUtf8(readFile(box.dataDir() + "/log/snd_0.log")); }

// Where each text first appears in the log, in the order given; a text missing is -1.
QList<int> positions(const QString& log, const QStringList& texts)
{
    QList<int> at;
    for (const QString& text : texts)
        at << log.indexOf(text);
    return at;
}

// The shared libraries the dynamic loader brings in with `file`, whole closure, as ldd lists them.
QStringList librariesOf(const QString& file)
{
    QProcess ldd;
    ldd.start("ldd", {file});
    if (!ldd.waitForFinished(30000) || ldd.exitCode() != 0)
        return {};
    QStringList names;
    for (const QString& line : QString::fromUtf8(ldd.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        names << line.trimmed().section(' ', 0, 0);
    return names;
}

QStringList engineLibrariesIn(const QStringList& libraries)
{
    QStringList found;
    for (const QString& library : libraries) {
        for (const QString& prefix : kEngineLibraries) {
            if (library.startsWith(prefix + "."))
                found << library;
        }
    }
    return found;
}

// Records the moment of the main window's first paint, and what had started by then.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool workStartedAtPaint = true;
    bool bannerAtPaint = true;
    // The run counter in the settings file when the window painted: the start's changes wait.
    QString storedRunCountAtPaint = "unread";
    // The pictures the window loaded by its first paint that its list of pictures to prepare lacks.
    QStringList unpreparedAtPaint = {"unread"};
    // Posted behind the window's first paint, after anything the paint itself posted.
    bool workStartedRightAfter = false;
    const Sandbox* box = nullptr;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<MainWidget*>(watched);
        if (!window || event->type() != QEvent::Paint || painted)
            return false;
        painted = true;
        workStartedAtPaint = window->workStarted();
        bannerAtPaint = logOf(*box).contains(kBanner);
        storedRunCountAtPaint = box->storedBytes("RUNCOUNT");
        unpreparedAtPaint = PictureLoader::unprepared();
        QPointer<MainWidget> guard(window);
        // Posted now, so it runs before whatever the paint posts; it posts again, behind that.
        QMetaObject::invokeMethod(
            qApp,
            [this, guard] {
                QMetaObject::invokeMethod(
                    qApp, [this, guard] { workStartedRightAfter = guard && guard->workStarted(); },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        return false;
    }
};

}  // namespace

// A start that shows the window paints it first; the tray, analytics, the device update, the banner
// and the window's own network work (sign-in, pushed keys, nearby, update check) follow at once,
// in their order, before anything else the event loop does after that paint.
class TestQuickStart : public QObject {
    Q_OBJECT
private slots:
    void remainingStepsFollowTheFirstPaint()
    {
        Sandbox box;
        prepare(box);
        const CommandLine commandLine(QStringList{"trovanti"});
        ShellStartup screens;
        QVERIFY(StartupSequence::startServices(commandLine, screens, StartupSequence::AfterFirstPaint));
        // Nothing of the remaining steps yet: no banner, no window.
        QVERIFY(!logOf(box).contains(kBanner));
        QVERIFY(!MainWidget::existing());

        PaintWatch watch;
        watch.box = &box;
        qApp->installEventFilter(&watch);
        // Ends the loop once the work has started (or after a bound, which fails below).
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            MainWidget* window = MainWidget::existing();
            if (window && (window->workStarted() || clock.elapsed() > 10000))
                window->close();
        });
        poll.start(20);
        // No tray in the settings' default on this platform: closing the window ends the loop.
        const int status = StartupSequence::run(commandLine);
        poll.stop();
        qApp->removeEventFilter(&watch);
        QCOMPARE(status, 0);
        QVERIFY(!StartupSequence::stoppedAtStart());

        QVERIFY(watch.painted);
        QVERIFY2(!watch.workStartedAtPaint, "the window's network work started before its first paint");
        QVERIFY2(!watch.bannerAtPaint, "the remaining steps ran before the first paint");
        QVERIFY2(watch.workStartedRightAfter, "the deferred work did not run in the turn after the first paint");
        QVERIFY2(watch.storedRunCountAtPaint.isEmpty(), "the settings were written before the first paint");
        QCOMPARE(box.storedBytes("RUNCOUNT"), QString("1"));
        QVERIFY2(watch.unpreparedAtPaint.isEmpty(), qPrintable("not prepared: " + watch.unpreparedAtPaint.join(", ")));
        const QString log = logOf(box);
        const QList<int> at = positions(log, {kShown, kPainted, kBanner});
        QVERIFY2(at[0] >= 0 && at[0] < at[1] && at[1] < at[2], qPrintable(log));
        StartupSequence::shutdown();
    }

    // Without a window at start (--tray, --console) nothing waits: the banner is written before the
    // event loop, as the window is never painted.
    void startWithoutWindowRunsEveryStepAtOnce()
    {
        Sandbox box;
        prepare(box);
        const CommandLine commandLine(QStringList{"trovanti", "--console"});
        ShellStartup screens;
        QVERIFY(StartupSequence::startServices(commandLine, screens, StartupSequence::AfterFirstPaint));
        QTimer::singleShot(0, qApp, [&box] {
            // The banner is there before the loop's first turn.
            if (logOf(box).contains(kBanner))
                MainWidget::existing()->close();
        });
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(7); });
        QCOMPARE(StartupSequence::run(commandLine), 0);
        QVERIFY(MainWidget::existing()->workStarted());
        QVERIFY(!logOf(box).contains(kPainted));
        StartupSequence::shutdown();
    }

    // The real program handed files on its command line: the hand-over comes after the remaining
    // steps, which come after the first paint.
    void filesOnTheCommandLineFollowTheRemainingSteps()
    {
        Sandbox box;
        prepare(box);
        QProcess app;
        startProgram(app, box, {"--device", "dev-7", "--files", "/tmp/none.txt"});
        QTRY_VERIFY_WITH_TIMEOUT(logOf(box).contains("SendFileAdder: unknown device dev-7"), 15000);
        app.terminate();
        QVERIFY(app.waitForFinished(10000));
        const QString log = logOf(box);
        const QList<int> at = positions(log, {kPainted, kBanner, "Send request for device \"dev-7\""});
        QVERIFY2(at[0] >= 0 && at[0] < at[1] && at[1] < at[2], qPrintable(log));
    }

    // The program starts without the engine's libraries: the engine library brings them, opened
    // on a worker thread after the first paint, and the program's work runs on it from then on.
    void engineLibrariesLoadAfterTheFirstPaint()
    {
        const QStringList program = librariesOf(TROVANTI_APP_BIN);
        QVERIFY2(!program.isEmpty(), "ldd listed nothing for the program");
        QVERIFY2(engineLibrariesIn(program).isEmpty(), qPrintable(program.join(' ')));
        // The engine library does bring each of them, so the names above are the ones to look for.
        const QStringList engine = librariesOf(TROVANTI_ENGINE_LIB);
        const QStringList brought = engineLibrariesIn(engine);
        for (const QString& prefix : kEngineLibraries) {
            QVERIFY2(!brought.filter(QRegularExpression("^" + QRegularExpression::escape(prefix) + "\\.")).isEmpty(),
                     qPrintable(prefix + " not among the engine library's: " + engine.join(' ')));
        }

        Sandbox box;
        prepare(box);
        QProcess app;
        startProgram(app, box, {});
        // The device update runs on the engine once it is there: its first request is in the log.
        QTRY_VERIFY_WITH_TIMEOUT(logOf(box).contains(kEngineLoaded) && logOf(box).contains("/device/create"), 20000);
        const QList<int> at = positions(logOf(box), {kPainted, kEngineLoaded});
        QVERIFY2(at[0] >= 0 && at[0] < at[1], qPrintable(logOf(box)));
        // The worker's maps: by now the engine library and its libraries are in the process.
        const QString maps = QString::fromUtf8(readFile(QString("/proc/%1/maps").arg(app.processId())));
        QVERIFY2(maps.contains(QFileInfo(TROVANTI_ENGINE_LIB).fileName()), qPrintable(maps));
        QVERIFY2(maps.contains("/libcurl"), qPrintable(maps));
        app.terminate();
        QVERIFY(app.waitForFinished(10000));
    }
};

int runQuickStartTests(int argc, char** argv)
{
    TestQuickStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_quickstart.moc"
