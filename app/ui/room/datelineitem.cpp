/*
 * A date separator row. The date is formatted once at construction, and the row lets mouse events
 * pass through to whatever lies beneath it.
 */
#include "ui/room/datelineitem.h"

#include <QPainter>

#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/kit/timeformatprovider.h"

DateLineItem::DateLineItem(const QDate& date, QWidget* parent)
    : CustomItem(parent), date_(date), text_(TimeFormatProvider::instance()->getDate(date.startOfDay()))
{
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DateLineItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ScaledFont font(8);
    painter.setFont(font);
    const QRect area = rect().adjusted(9, 0, -9, 0);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text_);
    const int textLeft = area.left() + (area.width() - textWidth) / 2;
    const int middle = height() / 2;
    painter.setPen(Palette::dateRule());
    painter.drawLine(area.left() + 5, middle, textLeft - 5, middle);
    painter.drawLine(textLeft + textWidth + 5, middle, area.right() - 5, middle);
    painter.setPen(Palette::faintText());
    painter.drawText(area, Qt::AlignCenter, text_);
}
