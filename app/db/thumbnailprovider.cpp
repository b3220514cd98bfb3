/*
 * Sorts file extensions into document, video, picture and music categories and returns the
 * matching small or big icon. The extension table is built on the first lookup and kept for the
 * life of the process. The icons are loaded from Qt resources when instance() first creates the
 * provider. cleanUp() deletes the provider, so a later instance() loads the icons again.
 */
#include "db/thumbnailprovider.h"

#include <QStringList>

ThumbnailProvider* ThumbnailProvider::instance_ = nullptr;

namespace {
// Each group is one space-separated string split into keys. insert overwrites, so an extension
// listed in two groups would end up in the later group.
QHash<QString, ThumbnailProvider::ExtType> buildTable()
{
    const QPair<ThumbnailProvider::ExtType, QString> groups[] = {
        {ThumbnailProvider::EXT_DOCUMENT,
         "xls xlt xlm xlsx xlsm xltx xltm xlsb xla xlam xll xlw ppt pot pps pptx pptm "
         "potx potm ppam ppsx ppsm sldx sldm doc dot docx docm dotx dotm docb hwp pdf"},
        {ThumbnailProvider::EXT_VIDEO,
         "mpg mpeg mp1 mp2 m1v m1a m2a mpa mpv mp4 m4b m4r m4v mkv flv vob ogv drc mng avi "
         "wmv yuv asf mpe m2v svi 3g2 mxf roq nsv mov qt"},
        {ThumbnailProvider::EXT_PICTURE, "jpg jpeg jpe jif jfif jfi bmp gif psd eps png"},
        {ThumbnailProvider::EXT_MUSIC,
         "3gp act aiff aac amr au awb dct dss dvf flac gsm iklax ivs m4a m4p mmf mp3 mpc "
         "msv ogg oga opus ra rm raw sln tta vox wav wma wv webm"},
    };
    QHash<QString, ThumbnailProvider::ExtType> table;
    for (const auto& group : groups)
        for (const QString& ext : group.second.split(' '))
            table.insert(ext, group.first);
    return table;
}

// A function-local static is built once, on the first call, with thread-safe initialisation, and
// is shared by every later lookup.
const QHash<QString, ThumbnailProvider::ExtType>& table()
{
    static const QHash<QString, ThumbnailProvider::ExtType> extensions = buildTable();
    return extensions;
}
}  // namespace

ThumbnailProvider* ThumbnailProvider::instance()
{
    if (!instance_)
        instance_ = new ThumbnailProvider();
    return instance_;
}

void ThumbnailProvider::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

ThumbnailProvider::ThumbnailProvider()
{
    // The array is indexed by Slot, so its order must match the enum: slot 2 loads icon_photo.png
    // and icon_big_photo.png. A resource that fails to load leaves a null pixmap, and the getters
    // return it as it is.
    const char* const names[SLOT_COUNT] = {"text", "video", "photo", "file", "folder"};
    for (int i = 0; i < SLOT_COUNT; ++i) {
        small_[i].load(QString(":/resource/filethumb/icon_%1.png").arg(names[i]));
        big_[i].load(QString(":/resource/filethumb/icon_big_%1.png").arg(names[i]));
    }
}

ThumbnailProvider::ExtType ThumbnailProvider::getExtType(const QString& extension)
{
    // Keys are lower case with no dot: "JPG" becomes "jpg" and gives EXT_PICTURE, while ".jpg" or
    // "txt" gives EXT_NONE.
    return table().value(extension.toLower(), EXT_NONE);
}

QPixmap ThumbnailProvider::getPixmap(const QString& extension, bool big) const
{
    // Music has no slot of its own: it shows the default file picture.
    switch (getExtType(extension)) {
    case EXT_DOCUMENT: return big ? big_[SLOT_DOCUMENT] : small_[SLOT_DOCUMENT];
    case EXT_VIDEO: return big ? big_[SLOT_VIDEO] : small_[SLOT_VIDEO];
    case EXT_PICTURE: return big ? big_[SLOT_PICTURE] : small_[SLOT_PICTURE];
    // Unknown extensions land here too; getPixmap("xyz", true) returns big_[SLOT_FILE].
    default: return getDefaultPixmap(big);
    }
}

QPixmap ThumbnailProvider::getDefaultPixmap(bool big) const { return big ? big_[SLOT_FILE] : small_[SLOT_FILE]; }

QPixmap ThumbnailProvider::getFolderPixmap(bool big) const { return big ? big_[SLOT_FOLDER] : small_[SLOT_FOLDER]; }
