/*
 * Paints the stored picture so it covers the widget, clipped to the ellipse inscribed in its
 * rectangle; setPixmap stores a picture and schedules a repaint.
 */
#include "ui/kit/customclippedpixmap.h"

#include <QPainter>
#include <QPainterPath>

CustomClippedPixmap::CustomClippedPixmap(QWidget* parent) : QWidget(parent) {}

void CustomClippedPixmap::setPixmap(const QPixmap& pixmap)
{
    pixmap_ = pixmap;
    update();
}

void CustomClippedPixmap::paintEvent(QPaintEvent*)
{
    if (pixmap_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(QRectF(rect()));
    painter.setClipPath(clip);
    const qreal ratio = devicePixelRatioF();
    // Scaled in device pixels for sharpness: a 200x100 picture in a 50x50 widget at ratio 2 stays
    // 200x100, is shown as 100x50, and 25 pixels overhang each side.
    const QPixmap scaled = pixmap_.scaled(size() * ratio, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QSizeF shown = QSizeF(scaled.size()) / ratio;
    const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    painter.drawPixmap(target, scaled, QRectF(scaled.rect()));
}
