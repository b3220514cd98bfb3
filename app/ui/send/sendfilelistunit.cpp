/*
 * Lays out the file box of the send window and feeds it paths from the Files and Folder dialogs,
 * from clicks on the placeholder, and from drops of local URLs. Every path goes through addFiles,
 * which hands the paths one by one to the list. The list's countChanged, and addFiles itself at
 * its start and end, lead to refreshView and the changed signal. The stack shows the placeholder
 * only while there are no rows and no adding is running, which updating_ counts. The totals bar is
 * shown and hidden together with the list, and stop_ ends a long adding early.
 */
#include "ui/send/sendfilelistunit.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "core/globalconfig.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/send/sendemptylistview.h"
#include "ui/send/sendfilelist.h"
#include "ui/send/sendtotalfile.h"

SendFileListUnit::SendFileListUnit(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 8, 10, 8);
    top->setSpacing(10);
    top->addStretch(1);
    files_ = new QPushButton(this);
    folder_ = new QPushButton(this);
    reset_ = new QPushButton(this);
    const QList<QPushButton*> buttons = {files_, folder_, reset_};
    for (QPushButton* button : buttons) {
        button->setFont(ScaledFont(10));
        button->setCursor(Qt::PointingHandCursor);
        button->setFlat(true);
        button->setStyleSheet(
            Palette::sheet("QPushButton { color: @text; border: none; background: transparent; }"
                           "QPushButton:hover { color: @faintText; }"));
        // A bar label goes before every button except the first, giving "Files | Folder | Reset".
        if (button != files_) {
            auto* bar = new QLabel("|", this);
            bar->setFont(ScaledFont(10));
            bar->setStyleSheet(Palette::sheet("color: @faintText;"));
            top->addWidget(bar);
        }
        top->addWidget(button);
    }
    layout->addLayout(top);

    // The totals are built before the list, because the list's constructor takes them and every
    // add and remove writes to them.
    totals_ = new SendTotalFile(this);
    stack_ = new QStackedWidget(this);
    empty_ = new SendEmptyListView(stack_);
    list_ = new SendFileList(totals_, stack_);
    stack_->addWidget(empty_);
    stack_->addWidget(list_);
    layout->addWidget(stack_, 1);
    layout->addWidget(totals_);

    connect(files_, &QPushButton::clicked, this, &SendFileListUnit::chooseFiles);
    connect(folder_, &QPushButton::clicked, this, &SendFileListUnit::chooseFolder);
    connect(reset_, &QPushButton::clicked, this, &SendFileListUnit::reset);
    // A click on the placeholder opens the same dialog as the Files button.
    connect(empty_, &SendEmptyListView::clicked, this, &SendFileListUnit::chooseFiles);
    connect(list_, &SendFileList::countChanged, this, [this] {
        refreshView();
        emit changed();
    });
    // At this point the list is empty and updating_ is 0, so refreshView starts on the placeholder
    // with the totals hidden.
    retranslate();
    refreshView();
}

void SendFileListUnit::retranslate()
{
    files_->setText(tr("Files"));
    folder_->setText(tr("Folder"));
    reset_->setText(tr("Reset"));
}

void SendFileListUnit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

QString SendFileListUnit::startDir() const
{
    const QString dir = GlobalConfig::instance()->getSelectFilePath();
    // Falls back to the home folder when the saved folder no longer exists.
    return QDir(dir).exists() ? dir : QDir::homePath();
}

void SendFileListUnit::chooseFiles()
{
    QFileDialog dialog(this, tr("Files"), startDir());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // With DontResolveSymlinks, a chosen link is listed as the link's own path, not as its target.
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The folder is saved only when the dialog is accepted, and it becomes the start folder next
    // time.
    GlobalConfig::instance()->setSelectFilePath(dialog.directory().absolutePath());
    addFiles(dialog.selectedFiles());
}

void SendFileListUnit::chooseFolder()
{
    QFileDialog dialog(this, tr("Folder"), startDir());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    if (dialog.exec() != QDialog::Accepted)
        return;
    GlobalConfig::instance()->setSelectFilePath(dialog.directory().absolutePath());
    addFiles(dialog.selectedFiles());
}

void SendFileListUnit::reset() { list_->clearAll(); }

void SendFileListUnit::addFiles(const QStringList& paths)
{
    // This is a counter, not a flag. processEvents below can run another queued drop, which calls
    // addFiles again, and the placeholder must stay hidden until the outermost call ends.
    ++updating_;
    // The list page and changed go out before any row exists, so the window can disable Send
    // through isUpdating while the adding runs.
    stack_->setCurrentWidget(list_);
    emit changed();
    // The popup and processEvents both run event loops in which the window can be closed and
    // deleted. The QPointer becomes null in that case, and the loop returns without touching
    // members.
    QPointer<SendFileListUnit> alive(this);
    int added = 0;
    for (const QString& path : paths) {
        if (stop_)
            break;
        const QFileInfo info(path);
        // A path that does not exist or is neither a regular file nor a folder is reported and
        // skipped.
        if (!info.isDir() && !info.isFile()) {
            CustomPopUpWidget::ask(tr("%1 is not a file or directory type").arg(path), CustomPopUpWidget::CloseOnly);
            if (!alive)
                return;
            continue;
        }
        // Only paths that were really added advance the count, so duplicates never trigger a
        // pause. For example, with 25 new paths the layout runs after the 10th and the 20th.
        if (list_->addPath(path) && ++added % 10 == 0) {
            // Keeps the window answering while a large drop is added.
            list_->doItemsLayout();
            QApplication::processEvents();
            if (!alive)
                return;
        }
    }
    --updating_;
    // updating_ is back down by now, so refreshView may show the placeholder if nothing was added,
    // and changed lets the window enable Send again.
    refreshView();
    emit changed();
}

QStringList SendFileListUnit::paths() const { return list_->paths(); }

int SendFileListUnit::rowCount() const { return list_->rowCount(); }

void SendFileListUnit::refreshView()
{
    // For example, with 0 rows while an adding runs, updating_ is 1, so the list page stays up.
    const bool empty = list_->rowCount() == 0 && updating_ == 0;
    stack_->setCurrentWidget(empty ? static_cast<QWidget*>(empty_) : list_);
    totals_->setVisible(!empty);
}

static QStringList localPaths(const QMimeData* mime)
{
    QStringList paths;
    // A null mime or one without URLs gives an empty list, which makes the drag handlers refuse
    // the drag.
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

void SendFileListUnit::dragEnterEvent(QDragEnterEvent* event)
{
    // Enter and move are both accepted, so the drop cursor stays valid over the whole widget. A
    // drag of web links alone is refused.
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void SendFileListUnit::dragMoveEvent(QDragMoveEvent* event)
{
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void SendFileListUnit::dropEvent(QDropEvent* event)
{
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Added once the drop is over: a message about a path must not keep the file manager's drag
    // waiting for the user.
    QTimer::singleShot(0, this, [this, paths] { addFiles(paths); });
}
