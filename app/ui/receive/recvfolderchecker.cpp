/*
 * Keeps one lazily made hidden widget that checks whether the configured receive folder exists.
 * When it does not, the widget tells the user and runs a folder-picker loop that stores the first
 * writable choice in GlobalConfig.
 */
#include "ui/receive/recvfolderchecker.h"

#include <QDir>
#include <QFileDialog>

#include "core/globalconfig.h"
#include "core/writablepathchecker.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/hostwindow.h"

RecvFolderChecker* RecvFolderChecker::instance_ = nullptr;

RecvFolderChecker* RecvFolderChecker::instance()
{
    if (!instance_)
        instance_ = new RecvFolderChecker();
    return instance_;
}

void RecvFolderChecker::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

RecvFolderChecker::RecvFolderChecker() : QWidget(nullptr) {}

bool RecvFolderChecker::check()
{
    // Only existence is checked here; writability is tested only for a folder picked in
    // selectFolder.
    if (QDir(GlobalConfig::instance()->getRecvPath()).exists())
        return true;
    CustomPopUpWidget::ask(tr("No Receiving Path Selected.\nPlease Select A Folder."), CustomPopUpWidget::CloseOnly);
    return selectFolder();
}

bool RecvFolderChecker::selectFolder()
{
    // Dialogs are parented to the host window when there is one, and to this hidden widget
    // otherwise.
    QWidget* parent = HostWindow::widget() ? HostWindow::widget() : this;
    // The loop repeats with a message after each unwritable pick, and ends only on a writable
    // folder (true) or on a cancel or empty selection (false).
    for (;;) {
        // Each round, the picker opens at the current receive path.
        QFileDialog dialog(parent, tr("Open Directory"), GlobalConfig::instance()->getRecvPath());
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setOption(QFileDialog::DontResolveSymlinks, true);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        const QString folder = dialog.selectedFiles().first();
        if (WritablePathChecker::instance()->isWritable(folder)) {
            GlobalConfig::instance()->setRecvPath(folder);
            return true;
        }
        CustomPopUpWidget::ask(tr("Folder Is Unavailable For Use"), CustomPopUpWidget::CloseOnly);
    }
}
