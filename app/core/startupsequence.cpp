#include "core/startupsequence.h"

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "core/authupdater.h"
#include "core/cachepath.h"
#include "core/firewallmanager.h"
#include "core/ironsender.h"
#include "core/safeappcloser.h"
#include "core/startupscreens.h"
#include "core/updatechecker.h"
#include "core/commandline.h"
#include "core/filelogwriter.h"
#include "core/gasender.h"
#include "core/globalconfig.h"
#include "core/infoprovider.h"
#include "core/localipcclient.h"
#include "core/localipcserver.h"
#include "core/log.h"
#include "core/lunchonboot.h"
#include "core/mydevlistmanager.h"
#include "core/passwordencoder.h"
#include "core/unixsignalwatcher.h"
#include "core/writablepathchecker.h"
#include "db/devpixmapprovider.h"
#include "db/historymanager.h"
#include "db/historywritehelper.h"
#include "db/mainthumbextractor.h"
#include "db/notificationsqlmanager.h"
#include "db/peerdevsqlmanager.h"
#include "db/printhistorytable.h"
#include "db/printnotificationtable.h"
#include "db/printpeerdevtable.h"
#include "db/sql.h"
#include "db/thumbnailprovider.h"
#include "db/thumbwriter.h"
#include "db/writedevinfotocontext.h"
#include "task/authtoken.h"
#include "task/enginelibrary.h"
#include "task/taskmanager.h"

int StartupSequence::forwardToRunningInstance(const CommandLine& commandLine)
{
    // A scheduled start must not disturb a running instance.
    if (commandLine.mode() != CommandLine::Schtasks) {
        LocalIPCClient::instance()->sendShowOn();
        if (commandLine.mode() == CommandLine::DeviceFiles)
            LocalIPCClient::instance()->sendFiles(commandLine.deviceId(), commandLine.fileList());
    }
    LocalIPCClient::cleanUp();
    return -1;
}

bool StartupSequence::startServices(const CommandLine& commandLine, StartupScreens& screens, Timing timing)
{
    screens_ = &screens;
    stoppedAtStart_ = false;
    // A start that paints first writes the settings' start-up changes after that paint.
    GlobalConfig::instance()->init(timing == AfterFirstPaint);
    // Console logging is on from the very first line, the start banner included.
    if (commandLine.mode() == CommandLine::Console)
        GlobalConfig::instance()->setConsole(true);
    FileLogWriter::instance()->init();
    // A database that cannot be opened leaves the history empty; the client runs on without it.
    SQL::instance()->init();
    // API key, engine log and analytics hooks, local device information.
    TaskManager::instance()->init();
    // A task refused by a proxy asks the user through the proxy dialog; core work asks through
    // the screens' message box.
    screens_->installQuestions();
    LocalIPCServer::instance()->init();
    QObject::connect(LocalIPCServer::instance(), &LocalIPCServer::showOnRequested, [] { screens_->showMainWindow(); });
    QObject::connect(LocalIPCServer::instance(), &LocalIPCServer::filesRequested, &StartupSequence::handOverFiles);
    // The program ends when the main window closes for good, not when the last visible window
    // goes: with the window in the tray, closing a message box or a toast must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    UnixSignalWatcher::instance()->init();
    // A start that shows the window shows it first: the tray and what follows it, none of which
    // the first screen needs, come right after its first paint, in the same order (see run).
    deferred_ = timing == AfterFirstPaint && showsWindowAtOnce(commandLine);
    if (deferred_)
        return true;
    GlobalConfig::instance()->releaseWrites();
    // The engine library loads beside the remaining steps; the first task waits for it.
    EngineLibrary::loadInBackground();
    return startRemainingServices();
}

bool StartupSequence::showsWindowAtOnce(const CommandLine& commandLine)
{
    switch (commandLine.mode()) {
    case CommandLine::Default:
    case CommandLine::DeviceFiles: return true;
    case CommandLine::Schtasks: return GlobalConfig::instance()->getRunCount() == 1;
    case CommandLine::Tray:
    case CommandLine::Console: return false;
    }
    return false;
}

bool StartupSequence::startRemainingServices()
{
    screens_->createTray();
    GASender::instance()->init();
    WriteDevInfoToContext::instance()->init();
    // Not waited for; false when a quit has been requested by then, and start-up ends here.
    return AuthUpdater::instance()->init();
}

void StartupSequence::writeBanner()
{
    Log::getLog(Log::Both) << "------------V " << InfoProvider::instance()->getAppVersion() << "------------\n";
}

void StartupSequence::showFirst(std::function<void()> then)
{
    if (!deferred_) {
        screens_->showMainWindow();
        if (then)
            then();
        return;
    }
    screens_->showMainWindowFirst([then = std::move(then)] {
        GlobalConfig::instance()->releaseWrites();
        // The engine and its libraries load on a worker thread from here on; the first task waits
        // for them.
        EngineLibrary::loadInBackground();
        if (!startRemainingServices()) {
            // As when start-up stops before the event loop: no shutdown sequence.
            stoppedAtStart_ = true;
            QCoreApplication::exit(0);
            return;
        }
        writeBanner();
        if (then)
            then();
    });
}

int StartupSequence::run(const CommandLine& commandLine)
{
    if (!deferred_)
        writeBanner();

    switch (commandLine.mode()) {
    case CommandLine::Tray:
        screens_->mainWindow();
        // Without a tray the hidden window could never be reached again. A tray host that starts
        // with the same session may come a moment later, so it gets that moment first.
        QTimer::singleShot(kTrayGraceMs, screens_->mainWindow(), [] {
            if (!screens_->trayVisible() && !screens_->mainWindow()->isVisible()) {
                Log::getLog(Log::Both) << "StartupSequence: no system tray, showing the window\n";
                screens_->showMainWindow();
            }
        });
        break;
    case CommandLine::Console: screens_->mainWindow(); break;
    case CommandLine::Schtasks:
        // The scheduled start only matters the first time; later ones leave at once.
        if (GlobalConfig::instance()->getRunCount() != 1)
            return -1;
        showFirst({});
        break;
    case CommandLine::DeviceFiles:
        showFirst([deviceId = commandLine.deviceId(), fileList = commandLine.fileList()] {
            handOverFiles(deviceId, fileList);
        });
        break;
    case CommandLine::Default: showFirst({}); break;
    }
    screens_->whenClosedForGood([] { QCoreApplication::quit(); });
    return QApplication::exec();
}

void StartupSequence::handOverFiles(const QString& deviceId, const QString& fileList)
{
    Log::getLog(Log::Both) << "Send request for device \"" << deviceId << "\": " << fileList << "\n";
    if (screens_)
        screens_->handOverFiles(deviceId, fileList);
}

void StartupSequence::shutdown()
{
    // Everything that may still write history, notifications or peer devices goes before the
    // database; everything that may still log goes before the file log; the settings go last
    // of those three.
    const auto remove = [](StartupScreens::Part part) {
        if (screens_)
            screens_->remove(part);
    };
    remove(StartupScreens::MainWindow);
    remove(StartupScreens::DesktopNotifier);
    // Only the main window removes it, and a scheduled start that ends at once has none.
    AuthUpdater::cleanUp();
    remove(StartupScreens::Tray);
    TaskManager::cleanUp();
    remove(StartupScreens::Session);
    AuthToken::cleanUp();
    // transfer file maker
    InfoProvider::cleanUp();
    LunchOnBoot::cleanUp();
    PasswordEncoder::cleanUp();
    LocalIPCServer::cleanUp();
    remove(StartupScreens::SizeConvertor);
    HistoryWriteHelper::cleanUp();
    HistoryManager::cleanUp();
    PrintHistoryTable::cleanUp();
    NotificationSQLManager::cleanUp();
    PrintNotificationTable::cleanUp();
    PeerDevSQLManager::cleanUp();
    PrintPeerDevTable::cleanUp();
    SQL::cleanUp();  // closes the database
    UpdateChecker::cleanUp();
    FileLogWriter::cleanUp();
    GlobalConfig::cleanUp();  // writes the settings file
    remove(StartupScreens::TextPixmapMaker);
    ThumbnailProvider::cleanUp();
    // send file adder
    CachePath::cleanUp();
    remove(StartupScreens::TimeFormatProvider);
    SafeAppCloser::cleanUp();
    WritablePathChecker::cleanUp();
    GASender::cleanUp();
    // receive invoker, send invoker
    DevPixmapProvider::cleanUp();
    MyDevListManager::cleanUp();
    // device-room state provider
    MainThumbExtractor::cleanUp();
    ThumbWriter::cleanUp();
    WriteDevInfoToContext::cleanUp();
    IronSender::cleanUp();
    // wheel event sender
    FirewallManager::cleanUp();
    UnixSignalWatcher::cleanUp();
    LocalIPCClient::cleanUp();
    screens_ = nullptr;
}
