/*
 * Styles the device list and, when it holds no more than the home card, paints an empty-state
 * picture and two lines of text over the viewport.
 */
#include "ui/home/masterlist.h"

#include <QPainter>

#include "ui/kit/palette.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/scaledfont.h"

MasterList::MasterList(QWidget* parent) : CustomList(parent)
{
    setObjectName("MasterList");
    setFocusPolicy(Qt::ClickFocus);
    // Entries draw their own selected state, so the view's selection is off and a selected row's
    // background is transparent.
    setSelectionMode(QAbstractItemView::NoSelection);
    setStyleSheet(
        Palette::sheet("#MasterList { background-color: @surface; outline: 0; }"
                       "#MasterList::item { border: none; padding: 0px; }"
                       "#MasterList::item:selected { background: transparent; }"));
}

QString MasterList::emptyTitle() const { return tr("No Recent Device Found."); }

QString MasterList::emptyHint() const { return tr("Send Files now."); }

void MasterList::paintEvent(QPaintEvent* event)
{
    CustomList::paintEvent(event);
    // One item means only the home card is listed, so the empty state is painted; with zero items
    // it is painted too.
    if (count() > 1)
        return;
    QPainter painter(viewport());
    const QPixmap picture = PictureLoader::load(":resource/master/list_empty.png");
    const QSize size = picture.size() / picture.devicePixelRatio();
    // Everything hangs off the vertical centre: the picture sits 40 px below it, the title at 140
    // and the hint at 162.
    const int base = (height() - size.height()) / 2;
    painter.drawPixmap(QRect(QPoint((viewport()->width() - size.width()) / 2, base + 40), size), picture);
    const ScaledFont font(12);
    painter.setFont(font);
    painter.setPen(Palette::emptyText());
    const int line = QFontMetrics(font).height();
    painter.drawText(QRect(0, base + 140, viewport()->width(), line), Qt::AlignCenter, emptyTitle());
    painter.drawText(QRect(0, base + 162, viewport()->width(), line), Qt::AlignCenter, emptyHint());
}
