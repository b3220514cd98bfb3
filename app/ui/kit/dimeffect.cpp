/*
 * Fills its whole rectangle with one colour and takes mouse events itself rather than letting them
 * pass through.
 */
#include "ui/kit/dimeffect.h"

#include <QPainter>

DimEffect::DimEffect(const QColor& color, QWidget* parent) : QWidget(parent), color_(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void DimEffect::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), color_);
}
