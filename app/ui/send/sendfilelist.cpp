/*
 * Keeps the rows of the file box in step with two other records: the set of absolute paths that
 * blocks duplicates, and the totals widget that counts folders, files and bytes. Adding a path,
 * removing one row and clearing all update all three together and then report the new row count
 * through countChanged.
 */
#include "ui/send/sendfilelist.h"

#include <QFileInfo>

#include "ui/kit/palette.h"
#include "ui/send/sendfileitem.h"
#include "ui/send/sendtotalfile.h"

SendFileList::SendFileList(SendTotalFile* totals, QWidget* parent) : QListWidget(parent), totals_(totals)
{
    setSpacing(3);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(
        Palette::sheet("QListWidget { background-color: @listBackground; border: none; border-top: 1px solid @divider;"
                       " border-bottom: 1px solid @divider; padding: 4px 6px; }"));
}

bool SendFileList::addPath(const QString& path)
{
    // The path is made absolute before the duplicate check, so a relative and an absolute spelling
    // of the same file count as one entry.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (paths_.contains(absolute))
        return false;
    paths_.insert(absolute);
    auto* row = new SendFileItem(absolute, this);
    auto* item = new QListWidgetItem(this);
    // The width of 0 leaves the row width to the list, and every row is 56 px high.
    item->setSizeHint(QSize(0, 56));
    setItemWidget(item, row);
    // removeItem is private, so a row's own remove button is the only way a single row leaves the
    // list.
    connect(row, &SendFileItem::removeRequested, this, &SendFileList::removeItem);
    totals_->add(absolute, row->isFolder());
    emit countChanged(count());
    return true;
}

void SendFileList::removeItem(SendFileItem* row)
{
    for (int i = 0; i < count(); ++i) {
        if (itemWidget(item(i)) != row)
            continue;
        paths_.remove(row->path());
        totals_->remove(row->path(), row->isFolder());
        // takeItem detaches the item and delete frees it. The row widget is deleted later instead,
        // because removeItem runs inside that row's own removeRequested emission.
        delete takeItem(i);
        row->deleteLater();
        emit countChanged(count());
        return;
    }
}

void SendFileList::clearAll()
{
    clear();
    paths_.clear();
    totals_->clear();
    emit countChanged(0);
}

QStringList SendFileList::paths() const
{
    QStringList list;
    // Rows whose widget is not a SendFileItem are skipped, and the paths come back in row order.
    for (int i = 0; i < count(); ++i)
        if (auto* row = qobject_cast<SendFileItem*>(itemWidget(item(i))))
            list << row->path();
    return list;
}
