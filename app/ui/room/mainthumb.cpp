/*
 * Draws a 60×60 clickable thumbnail: the picture fitted and centred, a veil that changes on hover,
 * and either the further-file count or, when expanded, a bar image. A left click toggles expanded
 * and emits toggled, which the card uses to open or close its file list. The setters only store a
 * value and repaint.
 */
#include "ui/room/mainthumb.h"

#include <QMouseEvent>
#include <QPainter>

#include "core/singleappinstance.h"
#include "db/thumbnailprovider.h"
#include "ui/kit/palette.h"
#include "ui/kit/pictureloader.h"

MainThumb::MainThumb(QWidget* parent) : QWidget(parent)
{
    setFixedSize(60, 60);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The widget starts with the provider's default picture; hasPixmap_ stays false until
    // setPixmap accepts a real one.
    pixmap_ = ThumbnailProvider::instance()->getDefaultPixmap(true);
}

void MainThumb::setPixmap(const QPixmap& pixmap)
{
    // A null pixmap keeps the current picture and leaves hasPixmap_ unchanged.
    if (pixmap.isNull())
        return;
    pixmap_ = pixmap;
    hasPixmap_ = true;
    update();
}

void MainThumb::setFileCount(int count)
{
    count_ = count;
    update();
}

void MainThumb::setExpanded(bool expanded)
{
    expanded_ = expanded;
    update();
}

// The first file is the picture itself, so the number counts the others: a count of 0 or 1 gives
// "+", and 5 gives "+4".
QString MainThumb::countText(int fileCount) { return fileCount <= 1 ? "+" : "+" + QString::number(fileCount - 1); }

QString MainThumb::overlayText() const { return expanded_ ? QString() : countText(count_); }

void MainThumb::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Palette::surface());
    // The size is taken in logical pixels before fitting. A 120×80 pixmap at ratio 2 is 60×40,
    // already fits 60×60, and is drawn at y offset (60-40)/2 = 10.
    QSizeF size = pixmap_.size() / pixmap_.devicePixelRatio();
    size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
    painter.drawPixmap(target, pixmap_, QRectF(pixmap_.rect()));
    painter.fillRect(rect(), hovered_ ? Palette::shadeHover() : Palette::shade());
    if (expanded_) {
        const QPixmap bar = PictureLoader::load(":/resource/common/photo_wbar.png");
        const QSizeF barSize = bar.size() / bar.devicePixelRatio();
        painter.drawPixmap(QPointF((width() - barSize.width()) / 2, (height() - barSize.height()) / 2), bar);
        return;
    }
    QFont font = SingleAppInstance::getRobotoFont();
    font.setPointSize(15);
    painter.setFont(font);
    painter.setPen(Palette::textOnColour());
    painter.drawText(rect(), Qt::AlignCenter, overlayText());
}

void MainThumb::enterEvent(QEvent*)
{
    hovered_ = true;
    update();
}

void MainThumb::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
}

void MainThumb::mouseReleaseEvent(QMouseEvent* event)
{
    // The thumbnail toggles only on a left release inside it, and only when the card has at least
    // one file.
    if (event->button() != Qt::LeftButton || !rect().contains(event->pos()) || count_ < 1)
        return;
    setExpanded(!expanded_);
    emit toggled(expanded_);
}
