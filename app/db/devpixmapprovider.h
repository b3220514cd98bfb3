#pragma once

#include <QPixmap>
#include <QString>

// The picture of a peer device: its stored picture, else one for its operating system.
class DevPixmapProvider {
public:
    static DevPixmapProvider* instance();
    static void cleanUp();

    QPixmap loadPixmap(const QString& devId) const;
    // The built-in picture of an OS type as the service names it (exact match).
    static QString resourceOf(const QString& osType);

private:
    DevPixmapProvider() = default;
    static DevPixmapProvider* instance_;
};
