/*
 * Holds the collapsible file list. Its fixed height follows the row count while expanded and is
 * zero while collapsed, and heightChanged is emitted whenever that height changes.
 */
#include "ui/room/cardfilelist.h"

#include "ui/kit/palette.h"

CardFileList::CardFileList(QWidget* parent) : CustomList(parent)
{
    setStyleSheet(Palette::sheet("QListWidget { background-color: @listBackground; border: 1px solid @cardFrame; }"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFixedHeight(0);
    hide();
}

// Each row takes 56 pixels, plus 4, capped at 172: one row gives 60, two give 116, and three or
// more give 172.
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
    // If the list already has this fixed height, it is left alone, so repeated calls cause no
    // relayout of the card.
    if (h == height() && minimumHeight() == h)
        return;
    setFixedHeight(h);
    emit heightChanged();
}
