#include "ui/room/unreadlineitem.h"

#include <QPainter>

#include "ui/kit/palette.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/scaledfont.h"

UnReadLineItem::UnReadLineItem(const QDateTime& exposedTime, QWidget* parent)
    : CustomItem(parent), exposed_(exposedTime)
{
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString UnReadLineItem::text() const { return tr("Unread Message"); }

void UnReadLineItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ScaledFont font(8);
    painter.setFont(font);
    const QPixmap arrow = PictureLoader::load(":resource/room/unread_arrow.png");
    const QSize arrowSize = arrow.size() / arrow.devicePixelRatio();
    const QRect area = rect().adjusted(9, 0, -9, 0);
    const QString label = text();
    const int textWidth = QFontMetrics(font).horizontalAdvance(label);
    const int contentWidth = arrowSize.width() + 4 + textWidth;
    const int left = area.left() + (area.width() - contentWidth) / 2;
    const int middle = height() / 2;
    painter.setPen(Palette::dateRule());
    painter.drawLine(area.left() + 5, middle, left - 5, middle);
    painter.drawLine(left + contentWidth + 5, middle, area.right() - 5, middle);
    painter.drawPixmap(QRect(QPoint(left, middle - arrowSize.height() / 2), arrowSize), arrow);
    painter.setPen(Palette::unreadText());
    painter.drawText(QRect(left + arrowSize.width() + 4, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     label);
}
