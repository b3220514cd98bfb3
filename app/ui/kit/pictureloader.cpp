#include "ui/kit/pictureloader.h"

#include <condition_variable>
#include <mutex>

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmapCache>
#include <QThreadPool>

namespace {

struct Prepared {
    enum State { Waiting, Decoding, Ready, Taken };
    State state = Waiting;
    QImage image;
};

// Shared with the worker, and never destroyed: the worker may still run while the program ends.
struct Preparation {
    std::mutex mutex;
    std::condition_variable decoded;
    QHash<QString, Prepared> pictures;
    bool active = false;
    QStringList unprepared;
};

Preparation& preparation()
{
    static auto* state = new Preparation;
    return *state;
}

QString cacheKey(const QString& path, qreal ratio) { return path + (ratio > 1.0 ? "@2x" : ""); }

// The picture as a pixmap of this ratio wants it: the "@2x" file where there is one, converted to
// the format the raster engine paints from, so that making the pixmap costs no conversion.
QImage decode(const QString& path, qreal ratio)
{
    QImage image;
    if (ratio > 1.0) {
        const int dot = path.lastIndexOf('.');
        const QString large = dot < 0 ? path + "@2x" : path.left(dot) + "@2x" + path.mid(dot);
        if (QFile::exists(large) && image.load(large))
            image.setDevicePixelRatio(2.0);
    }
    if (image.isNull())
        image.load(path);
    if (image.isNull())
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// The prepared picture of this key, waiting for the worker if it is decoding it; a null image
// when it was not prepared or the worker has not come to it (the worker then skips it).
QImage takePrepared(const QString& key, const QString& path)
{
    Preparation& state = preparation();
    std::unique_lock<std::mutex> lock(state.mutex);
    if (!state.pictures.contains(key)) {
        if (state.active && !state.unprepared.contains(path))
            state.unprepared << path;
        return QImage();
    }
    state.decoded.wait(lock, [&] { return state.pictures.value(key).state != Prepared::Decoding; });
    const auto it = state.pictures.find(key);
    QImage image;
    if (it->state == Prepared::Ready)
        image = std::move(it->image);
    it->state = Prepared::Taken;
    it->image = QImage();
    return image;
}

}  // namespace

QPixmap PictureLoader::load(const QString& path)
{
    const qreal ratio = deviceRatio();
    const QString key = cacheKey(path, ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    QImage image = takePrepared(key, path);
    if (image.isNull())
        image = decode(path, ratio);
    pixmap = QPixmap::fromImage(std::move(image));
    if (!pixmap.isNull())
        QPixmapCache::insert(key, pixmap);
    return pixmap;
}

qreal PictureLoader::deviceRatio() { return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0; }

void PictureLoader::prepare(const QStringList& paths)
{
    const qreal ratio = deviceRatio();
    QList<QPair<QString, QString>> work;
    {
        Preparation& state = preparation();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.active = true;
        state.unprepared.clear();
        for (const QString& path : paths) {
            const QString key = cacheKey(path, ratio);
            if (!state.pictures.contains(key)) {
                state.pictures.insert(key, Prepared());
                work.append({key, path});
            }
        }
    }
    if (work.isEmpty())
        return;
    // The global pool: the application waits for its work before it goes.
    QThreadPool::globalInstance()->start([work, ratio] {
        Preparation& state = preparation();
        for (const auto& [key, path] : work) {
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                auto it = state.pictures.find(key);
                if (it == state.pictures.end() || it->state != Prepared::Waiting)
                    continue;
                it->state = Prepared::Decoding;
            }
            QImage image = decode(path, ratio);
            std::lock_guard<std::mutex> lock(state.mutex);
            auto it = state.pictures.find(key);
            it->image = std::move(image);
            it->state = Prepared::Ready;
            state.decoded.notify_all();
        }
    });
}

QStringList PictureLoader::unprepared()
{
    Preparation& state = preparation();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.unprepared;
}
