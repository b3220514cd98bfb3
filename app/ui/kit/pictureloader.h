#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

// Pictures of the resource collection: on a high-DPI screen the "@2x" file beside the named
// one is loaded instead, so pictures stay sharp at 200 %.
class PictureLoader {
public:
    static QPixmap load(const QString& path);
    // The ratio pictures are drawn for: the largest of the screens'.
    static qreal deviceRatio();

    // Decodes these pictures on a worker thread, in this order, for load() to take when it comes
    // to them: a window's pictures are then ready by the time it is built. load() waits for a
    // picture the worker is decoding, and decodes one the worker has not reached itself.
    static void prepare(const QStringList& paths);
    // The pictures load() was asked for since the last prepare() that it was not given: what a
    // window's list of pictures to prepare lacks.
    static QStringList unprepared();
};
