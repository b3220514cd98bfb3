#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>

// The file-type pictures of file names, in a small and a big size, loaded once.
class ThumbnailProvider {
public:
    enum ExtType : int {
        EXT_NONE = -1,  // not in the table: the default picture
        EXT_DOCUMENT = 0,
        EXT_VIDEO = 1,
        EXT_PICTURE = 2,
        EXT_MUSIC = 3,  // shares its picture with the default
    };

    static ThumbnailProvider* instance();
    static void cleanUp();

    // The category of an extension (any case), EXT_NONE when it has none.
    static ExtType getExtType(const QString& extension);
    // The category's picture, or the default one.
    QPixmap getPixmap(const QString& extension, bool big) const;
    QPixmap getDefaultPixmap(bool big) const;
    QPixmap getFolderPixmap(bool big) const;

private:
    ThumbnailProvider();
    enum Slot { SLOT_DOCUMENT, SLOT_VIDEO, SLOT_PICTURE, SLOT_FILE, SLOT_FOLDER, SLOT_COUNT };
    QPixmap small_[SLOT_COUNT];
    QPixmap big_[SLOT_COUNT];
    static ThumbnailProvider* instance_;
};
