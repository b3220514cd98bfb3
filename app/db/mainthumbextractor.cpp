#include "db/mainthumbextractor.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

MainThumbExtractor* MainThumbExtractor::instance_ = nullptr;

MainThumbExtractor* MainThumbExtractor::instance()
{
    if (!instance_)
        instance_ = new MainThumbExtractor();
    return instance_;
}

void MainThumbExtractor::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

QByteArray MainThumbExtractor::getThumb(const TransFileStateList& files, int width, int height) const
{
    static const char* const suffixes[] = {"bmp", "gif", "jpg", "jpeg", "png", "pbm", "pgm", "ppm", "xbm", "xpm"};
    for (int i = 0; i < files.count(); ++i) {
        const QString path = files.getAt(i).getPath();
        // Everything after the first dot: "photo.backup.png" is not a picture by this rule.
        const QString suffix = QFileInfo(path).completeSuffix();
        bool picture = false;
        for (const char* s : suffixes)
            picture = picture || suffix.compare(QLatin1String(s), Qt::CaseInsensitive) == 0;
        if (!picture)
            continue;
        QImageReader reader(path);
        // A large photo is decoded at a reduced size where the format allows it (JPEG), so a
        // 50-megapixel picture does not cost its full size in memory for a small thumbnail.
        const QSize full = reader.size();
        if (full.isValid() && full.width() > 4 * width && full.height() > 4 * height)
            reader.setScaledSize(full.scaled(2 * width, 2 * height, Qt::KeepAspectRatioByExpanding));
        const QImage image = reader.read();
        if (image.isNull())
            continue;  // not loadable after all: the next file may be
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "JPEG");
        if (!bytes.isEmpty())
            return bytes;
    }
    return QByteArray();
}
