/*
 * Owns the tray icon, its menu and the two actions as one set that create() builds and remove()
 * deletes, so create() can be called again to rebuild it. The menu entries and a click on the icon
 * lead to the host window or to SafeAppCloser. An installed probe stands in for the desktop's tray
 * check, which isVisible() reads together with the icon's own state.
 */
#include "ui/shell/traycreator.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>

#include "core/globalconfig.h"
#include "core/safeappcloser.h"
#include "ui/kit/hostwindow.h"

TrayCreator* TrayCreator::instance_ = nullptr;
std::function<bool()> TrayCreator::probe_;

TrayCreator* TrayCreator::instance()
{
    if (!instance_)
        instance_ = new TrayCreator();
    return instance_;
}

void TrayCreator::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

TrayCreator::~TrayCreator() { remove(); }

void TrayCreator::setTrayProbe(std::function<bool()> probe) { probe_ = std::move(probe); }

// With no probe installed the empty std::function tests false and Qt's own check is used.
bool TrayCreator::trayAvailable() { return probe_ ? probe_() : QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayCreator::create()
{
    if (!GlobalConfig::instance()->getEnableTrayFlag())
        return;
    // Dropping the old set first keeps a repeated create() from leaving a second icon.
    remove();
    // The menu has no parent, so remove() must delete it itself.
    menu_ = new QMenu(tr("Menu"));
    open_ = menu_->addAction(tr("Open"));
    close_ = menu_->addAction(tr("Close"));
    connect(open_, &QAction::triggered, this, [] { HostWindow::show(); });
    connect(close_, &QAction::triggered, this, &TrayCreator::recvClose);

    // The application's icon was read from the same file at start; reading it again would decode
    // its seven sizes a second time.
    const QIcon appIcon = QApplication::windowIcon();
    // Falls back to the bundled icon when the application has none set.
    icon_ = new QSystemTrayIcon(appIcon.isNull() ? QIcon(":/resource/common/application.ico") : appIcon, this);
    icon_->setToolTip(tr("Trovanti"));
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, &TrayCreator::recvActivated);
    icon_->show();
}

void TrayCreator::remove()
{
    delete icon_;
    icon_ = nullptr;
    delete menu_;
    menu_ = nullptr;
    // The actions belong to the menu and went with it; only their pointers are left to clear.
    open_ = nullptr;
    close_ = nullptr;
}

bool TrayCreator::isVisible() const { return icon_ && icon_->isVisible() && trayAvailable(); }

void TrayCreator::recvActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Other reasons, such as the context request, are left to the menu.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::MiddleClick)
        HostWindow::show();
}

void TrayCreator::recvClose()
{
    SafeAppCloser* closer = SafeAppCloser::instance();
    // An answer of 2 keeps the program running; any other answer closes it.
    if (closer->askOfWorkingTask() != 2)
        closer->safeClose();
}
