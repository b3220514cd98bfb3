#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

// An image read from a file with the orientation stored in the file applied; null when the
// file cannot be read.
class CustomImage {
public:
    explicit CustomImage(const QString& path);

    bool isNull() const { return image_.isNull(); }
    const QImage& image() const { return image_; }
    QPixmap pixmap() const;
    QPixmap pixmap(const QSize& size, Qt::AspectRatioMode mode = Qt::KeepAspectRatio,
                   Qt::TransformationMode transform = Qt::SmoothTransformation) const;

private:
    QImage image_;
};
