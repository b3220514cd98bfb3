/*
 * Shows the files of a history entry, read from the history store once, on first expand. Rows are
 * then added five at a time, first on expand and then whenever the list is scrolled to its bottom.
 */
#include "ui/room/historyfilestatlist.h"

#include <QScrollBar>

#include "db/historymanager.h"
#include "ui/room/filestatitem.h"

HistoryFileStatList::HistoryFileStatList(int historyId, int taskType, QWidget* parent)
    : CardFileList(parent), id_(historyId), type_(taskType)
{
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Reaching the scroll bar's maximum while expanded adds the next page. fitHeight grows the
        // list until the height cap, after which scrolling to the end brings more.
        if (value >= verticalScrollBar()->maximum() && isExpanded())
            addPage();
    });
}

void HistoryFileStatList::expand(bool on)
{
    if (on && !read_) {
        read_ = true;
        files_ = HistoryManager::instance()->readFileStateList(id_);
        addPage();
    }
    setExpanded(on);
}

bool HistoryFileStatList::addPage()
{
    // With 12 files and 5 shown, end is 10 and rows 5 to 9 are added. With all 12 shown, end
    // equals the count and the call returns false.
    const int end = qMin(files_.count(), count() + kPage);
    if (count() >= end)
        return false;
    for (int i = count(); i < end; ++i)
        addItemAtTail(new FileStatItem(files_.getAt(i), type_, this));
    fitHeight();
    return true;
}
