/*
 * Decodes the file once, with its stored orientation applied; each pixmap call converts the kept
 * image again, and the sized one scales a copy first.
 */
#include "ui/kit/customimage.h"

#include <QImageReader>

CustomImage::CustomImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    image_ = reader.read();
}

QPixmap CustomImage::pixmap() const { return QPixmap::fromImage(image_); }

QPixmap CustomImage::pixmap(const QSize& size, Qt::AspectRatioMode mode, Qt::TransformationMode transform) const
{
    if (image_.isNull())
        return QPixmap();
    return QPixmap::fromImage(image_.scaled(size, mode, transform));
}
