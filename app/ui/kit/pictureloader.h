#pragma once

#include <QPixmap>
#include <QString>

// Pictures of the resource collection: on a high-DPI screen the "@2x" file beside the named
// one is loaded instead, so pictures stay sharp at 200 %.
class PictureLoader {
public:
    static QPixmap load(const QString& path);
    // The ratio pictures are drawn for: the largest of the screens'.
    static qreal deviceRatio();
};
