#include "db/loadthumbthreadfunc.h"

#include <memory>

#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QObject>
#include <QThreadPool>

namespace {

// Shared by the pool's job and the receiver: the receiver's destruction clears `alive` under the
// lock, so a job either posts before that (and the receiver's destruction drops the posted call)
// or sees it gone.
struct Ticket {
    QMutex mutex;
    QObject* receiver = nullptr;
    bool alive = true;
};

}  // namespace

QImage LoadThumbThreadFunc::make(const QString& path, const QSize& size)
{
    if (!size.isValid() || size.isEmpty() || !QFileInfo(path).isFile())
        return QImage();
    QImageReader reader(path);
    if (!reader.canRead())
        return QImage();
    // A large photo is decoded at a reduced size where the format allows it (JPEG), so a row's
    // small picture never costs the photo's full size in memory.
    const QSize full = reader.size();
    if (full.isValid() && full.width() > 4 * size.width() && full.height() > 4 * size.height())
        reader.setScaledSize(full.scaled(2 * size.width(), 2 * size.height(), Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    if (image.isNull())
        return QImage();
    return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void LoadThumbThreadFunc::load(const QString& path, const QSize& size, QObject* receiver, Done done)
{
    if (!receiver || !done)
        return;
    auto ticket = std::make_shared<Ticket>();
    ticket->receiver = receiver;
    QObject::connect(receiver, &QObject::destroyed, [ticket] {
        QMutexLocker lock(&ticket->mutex);
        ticket->alive = false;
    });
    QThreadPool::globalInstance()->start([ticket, path, size, done] {
        const QImage image = make(path, size);
        QMutexLocker lock(&ticket->mutex);
        if (!ticket->alive)
            return;
        QMetaObject::invokeMethod(
            ticket->receiver, [image, done] { done(image); }, Qt::QueuedConnection);
    });
}
