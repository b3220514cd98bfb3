/*
 * Draws the logo and a bottom line. A left-button press on the strip starts a drag that moves the
 * top-level window until release.
 */
#include "ui/kit/customtitlebarwidget.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/kit/palette.h"
#include "ui/kit/pictureloader.h"

CustomTitleBarWidget::CustomTitleBarWidget(QWidget* parent) : QWidget(parent) { setFixedHeight(kHeight); }

void CustomTitleBarWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap logo = PictureLoader::load(":resource/common/title_logo.png");
    // The size in logical pixels: a 60x40 logo at ratio 2 counts as 30x20, centred vertically and
    // then raised 2 pixels.
    const QSize size = logo.size() / logo.devicePixelRatio();
    painter.drawPixmap(10, (height() - size.height()) / 2 - 2, logo);
    painter.setPen(Palette::divider());
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

void CustomTitleBarWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        // Keeps the cursor's offset from the window corner, so the window follows the cursor
        // instead of jumping its corner to it.
        offset_ = event->globalPos() - window()->pos();
    }
    QWidget::mousePressEvent(event);
}

void CustomTitleBarWidget::mouseMoveEvent(QMouseEvent* event)
{
    // A move without the left button held does nothing, even while dragging_ is set.
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        window()->move(event->globalPos() - offset_);
    QWidget::mouseMoveEvent(event);
}

void CustomTitleBarWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}
