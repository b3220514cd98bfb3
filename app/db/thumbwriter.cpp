/*
 * Singleton that saves and loads PNG pictures in the thumb folder under CachePath's path, each
 * stored under the file-name part of the name it is given.
 */
#include "db/thumbwriter.h"

#include <QDir>
#include <QFileInfo>

#include "core/cachepath.h"

ThumbWriter* ThumbWriter::instance_ = nullptr;

ThumbWriter* ThumbWriter::instance()
{
    if (!instance_)
        instance_ = new ThumbWriter();
    return instance_;
}

void ThumbWriter::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

QString ThumbWriter::pathOf(const QString& name) const
{
    // QFileInfo keeps the part after the last slash, so "a/b/c.png" maps to <cache
    // path>/thumb/c.png.
    return CachePath::instance()->path() + "/thumb/" + QFileInfo(name).fileName();
}

bool ThumbWriter::write(const QString& name, const QPixmap& picture) const
{
    if (QFileInfo(name).fileName().isEmpty() || !QDir().mkpath(CachePath::instance()->path() + "/thumb"))
        return false;
    return picture.save(pathOf(name), "PNG");
}

QPixmap ThumbWriter::read(const QString& name) const
{
    if (QFileInfo(name).fileName().isEmpty())
        return QPixmap();
    return QPixmap(pathOf(name));
}
