/*
 * Pairs each QListWidgetItem with a CustomItem widget. Inserting creates the row, links it to the
 * widget and sizes it. Removing drops the row and deletes the widget later. A widget asks to leave
 * with sendSigRemove, which becomes removeAt followed by the removed signal. Lookups compare
 * widgets one row at a time.
 */
#include "ui/kit/customlist.h"

#include <QScrollBar>

#include "ui/kit/customitem.h"
#include "ui/kit/palette.h"

CustomList::CustomList(QWidget* parent) : QListWidget(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Palette::sheet puts the palette's colour in place of @scrollHandle.
    verticalScrollBar()->setStyleSheet(
        Palette::sheet("QScrollBar:vertical { width: 12px; background: transparent; margin: 0px; }"
                       "QScrollBar::handle:vertical { background: @scrollHandle; border-radius: 4px; min-height: 45px;"
                       " margin: 2px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
}

void CustomList::addItemAtTail(CustomItem* item) { addItemAtIndex(count(), item); }

void CustomList::addItemAtHead(CustomItem* item) { addItemAtIndex(0, item); }

void CustomList::addItemAtIndex(int index, CustomItem* item)
{
    auto* row = new QListWidgetItem();
    // The index is clamped: -3 becomes 0, and 10 in a 4-row list appends at 4.
    insertItem(qBound(0, index, count()), row);
    item->setListItem(row);
    setItemWidget(row, item);
    // Must follow setListItem, because autoLayout needs the row.
    item->autoLayout();
    // UniqueConnection keeps a widget added twice from reaching recvSigRemove twice per request.
    connect(item, &CustomItem::sendSigRemove, this, &CustomList::recvSigRemove, Qt::UniqueConnection);
}

void CustomList::removeAt(int index)
{
    if (index < 0 || index >= count())
        return;
    QListWidgetItem* row = item(index);
    QWidget* widget = itemWidget(row);
    // The widget is detached and freed with deleteLater, so a row removed from its own signal is
    // not destroyed while its code is still running.
    removeItemWidget(row);
    delete takeItem(index);
    if (widget)
        widget->deleteLater();
}

CustomItem* CustomList::getAt(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return qobject_cast<CustomItem*>(itemWidget(item(index)));
}

int CustomList::findIndex(const CustomItem* item) const
{
    for (int i = 0; i < count(); ++i) {
        if (itemWidget(this->item(i)) == item)
            return i;
    }
    return -1;
}

QList<CustomItem*> CustomList::getItemList() const
{
    QList<CustomItem*> items;
    for (int i = 0; i < count(); ++i) {
        if (CustomItem* row = getAt(i))
            items.append(row);
    }
    return items;
}

void CustomList::clearAll()
{
    while (count() > 0)
        removeAt(count() - 1);
}

void CustomList::recvSigRemove(CustomItem* item)
{
    const int index = findIndex(item);
    if (index < 0)
        return;
    removeAt(index);
    emit removed();
}
