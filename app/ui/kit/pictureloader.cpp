#include "ui/kit/pictureloader.h"

#include <QFile>
#include <QGuiApplication>
#include <QPixmapCache>

QPixmap PictureLoader::load(const QString& path)
{
    const qreal ratio = deviceRatio();
    const QString key = path + (ratio > 1.0 ? "@2x" : "");
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    if (ratio > 1.0) {
        const int dot = path.lastIndexOf('.');
        const QString large = dot < 0 ? path + "@2x" : path.left(dot) + "@2x" + path.mid(dot);
        if (QFile::exists(large) && pixmap.load(large))
            pixmap.setDevicePixelRatio(2.0);
    }
    if (pixmap.isNull())
        pixmap.load(path);
    if (!pixmap.isNull())
        QPixmapCache::insert(key, pixmap);
    return pixmap;
}

qreal PictureLoader::deviceRatio() { return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0; }
