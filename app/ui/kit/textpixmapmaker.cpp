/*
 * Renders a string into a transparent pixmap sized to the font's advance and height. The pixmap is
 * drawn at the screen ratio that PictureLoader reports. The instance is created lazily and cleanUp
 * deletes it.
 */
#include "ui/kit/textpixmapmaker.h"

#include <QFontMetrics>
#include <QPainter>

#include "ui/kit/pictureloader.h"

TextPixmapMaker* TextPixmapMaker::instance_ = nullptr;

TextPixmapMaker* TextPixmapMaker::instance()
{
    if (!instance_)
        instance_ = new TextPixmapMaker();
    return instance_;
}

void TextPixmapMaker::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

QPixmap TextPixmapMaker::make(const QString& text, const QFont& font, const QColor& color) const
{
    const QFontMetrics metrics(font);
    // Both sides are at least 1, so an empty string or a zero-height font still yields a valid
    // pixmap.
    const QSize size(qMax(1, metrics.horizontalAdvance(text)), qMax(1, metrics.height()));
    // Drawn at the screen's ratio so the text is as sharp as a label's.
    const qreal ratio = PictureLoader::deviceRatio();
    // The physical size is the logical size times the ratio. Example: 40x16 at ratio 2 gives 80x32
    // pixels. With setDevicePixelRatio, the painter then works in the logical 40x16.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
    return pixmap;
}
