/*
 * Adapts the start-up sequence's screen interface to the shell's singletons: each override
 * forwards to MainWidget, TrayCreator, SendFileAdder, AuthDialog or the cleanUp of the named part.
 * The main window is made by the first call that asks for it through instance(). Deferring work to
 * its first paint only works for a window not made yet, so the order of checks in
 * showMainWindowFirst matters.
 */
#include "ui/shell/shellstartup.h"

#include <QCoreApplication>

#include "ui/account/loginoutmanager.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/sizeconvertor.h"
#include "ui/kit/textpixmapmaker.h"
#include "ui/kit/timeformatprovider.h"
#include "ui/send/sendfileadder.h"
#include "ui/shell/authdialog.h"
#include "ui/shell/mainwidget.h"
#include "ui/shell/traycreator.h"
#include "ui/toast/desktopnotifier.h"

ShellStartup::ShellStartup() { PictureLoader::prepare(MainWidget::firstScreenPictures()); }

void ShellStartup::installQuestions()
{
    // A task refused by a proxy asks the user through the proxy dialog.
    AuthDialog::install();
    MainWidget::installQuestions();
}

QWidget* ShellStartup::mainWindow() { return MainWidget::instance(); }

void ShellStartup::showMainWindow() { MainWidget::instance()->showWindows(); }

void ShellStartup::showMainWindowFirst(std::function<void()> afterFirstPaint)
{
    // deferWorkToFirstPaint only affects the next window made, so for an existing one the work
    // runs at once; the check must come before instance(), which creates the window and makes
    // existing() true.
    if (!MainWidget::existing())
        MainWidget::deferWorkToFirstPaint(std::move(afterFirstPaint));
    else
        afterFirstPaint();
    MainWidget::instance()->showWindows();
}

void ShellStartup::whenClosedForGood(std::function<void()> ended)
{
    // Queued, so `ended` runs on a later turn of qApp's event loop, after the code that emitted
    // closedForGood has returned.
    QObject::connect(MainWidget::instance(), &MainWidget::closedForGood, qApp, std::move(ended), Qt::QueuedConnection);
}

void ShellStartup::createTray() { TrayCreator::instance()->create(); }

bool ShellStartup::trayVisible() { return TrayCreator::instance()->isVisible(); }

void ShellStartup::handOverFiles(const QString& deviceId, const QString& fileList)
{
    SendFileAdder::instance()->addFiles(deviceId, fileList);
}

void ShellStartup::remove(Part part)
{
    // One part per call, so the caller decides the order in which the singletons are torn down.
    switch (part) {
    case MainWindow: MainWidget::cleanUp(); break;
    case DesktopNotifier: DesktopNotifier::cleanUp(); break;
    case Tray: TrayCreator::cleanUp(); break;
    case Session: LogInOutManager::cleanUp(); break;
    case SizeConvertor: SizeConvertor::cleanUp(); break;
    case TextPixmapMaker: TextPixmapMaker::cleanUp(); break;
    case TimeFormatProvider: TimeFormatProvider::cleanUp(); break;
    }
}
