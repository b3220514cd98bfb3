#pragma once

#include <functional>

#include <QImage>
#include <QSize>
#include <QString>

class QObject;

// The picture of one file for a list row, made on the global thread pool so that decoding a large
// photo never stalls the window: a picture file scaled to fit the size, keeping its proportions,
// or a null image for any other file and for one that does not load.
class LoadThumbThreadFunc {
public:
    using Done = std::function<void(const QImage&)>;

    // `done` runs on the receiver's thread once the picture is ready, and never once the receiver
    // is gone (a row removed while its picture was still being made).
    static void load(const QString& path, const QSize& size, QObject* receiver, Done done);
    // The work itself, on the calling thread.
    static QImage make(const QString& path, const QSize& size);
};
