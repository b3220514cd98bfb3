#include "ui/room/cardfilelist.h"

CardFileList::CardFileList(QWidget* parent) : CustomList(parent)
{
    setStyleSheet("QListWidget { background-color: #ECECEC; border: 1px solid #DEDEDE; }");
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFixedHeight(0);
    hide();
}

int CardFileList::heightFor(int rows) { return qMin(172, rows * 56 + 4); }

void CardFileList::setExpanded(bool expanded)
{
    expanded_ = expanded;
    setVisible(expanded);
    fitHeight();
}

void CardFileList::fitHeight()
{
    const int h = expanded_ ? heightFor(count()) : 0;
    if (h == height() && minimumHeight() == h)
        return;
    setFixedHeight(h);
    emit heightChanged();
}
