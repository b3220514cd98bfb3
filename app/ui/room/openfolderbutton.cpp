/*
 * Provides a card button that opens a folder in the system's file browser. The folder is either
 * the receive path configured at the time of the click or a fixed one, and a missing folder is
 * reported instead of opened.
 */
#include "ui/room/openfolderbutton.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "core/globalconfig.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/palette.h"

// Delegates with an empty folder and then sets configured_, so open() reads the setting and never
// uses folder_.
OpenFolderButton::OpenFolderButton(QWidget* parent) : OpenFolderButton(QString(), parent) { configured_ = true; }

OpenFolderButton::OpenFolderButton(const QString& folder, QWidget* parent)
    : CardTextButton(tr("Open Folder"), 10, Palette::secondaryText(), Palette::folderLinkHover(), parent),
      folder_(folder)
{
    setObjectName("openFolderButton");
    connect(this, &QPushButton::clicked, this, &OpenFolderButton::open);
}

void OpenFolderButton::open()
{
    const QString folder = configured_ ? GlobalConfig::instance()->getRecvPath() : folder_;
    // An empty path or one that is not a directory shows a close-only notice and opens nothing.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        CustomPopUpWidget::ask(tr("Folder Does Not Exist"), CustomPopUpWidget::CloseOnly);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
