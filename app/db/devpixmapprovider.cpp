/*
 * Gives each peer device a picture: its stored thumbnail when that decodes, else a built-in
 * resource chosen by its OS type, with a fallback picture for unknown types and devices.
 */
#include "db/devpixmapprovider.h"

#include "db/peerdevsqlmanager.h"

DevPixmapProvider* DevPixmapProvider::instance_ = nullptr;

DevPixmapProvider* DevPixmapProvider::instance()
{
    if (!instance_)
        instance_ = new DevPixmapProvider();
    return instance_;
}

void DevPixmapProvider::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

// Only the exact lower-case names listed match; an empty or other type, such as "Android", gets
// the unknown-device picture.
QString DevPixmapProvider::resourceOf(const QString& osType)
{
    if (osType == "android")
        return ":/resource/device/android.png";
    if (osType == "ios")
        return ":/resource/device/iphone.png";
    if (osType == "windows phone" || osType == "windows8")
        return ":/resource/device/windows_phone.png";
    if (osType == "windows")
        return ":/resource/device/windows_desktop.png";
    if (osType == "osx")
        return ":/resource/device/mac.png";
    if (osType == "linux")
        return ":/resource/device/linux.png";
    if (osType == "web")
        return ":/resource/device/web.png";
    return ":/resource/device/icon_p_donotknow_devicies.png";
}

QPixmap DevPixmapProvider::loadPixmap(const QString& devId) const
{
    const PeerDevContain device = PeerDevSQLManager::instance()->read(devId);
    // A device that cannot be read gets the unknown-device picture, the same one resourceOf gives
    // an empty type.
    if (!device.isValid())
        return QPixmap(resourceOf(QString()));
    if (!device.getThumb().isEmpty()) {
        QPixmap picture;
        // Device pictures come as JPEG; anything else that Qt can read is taken too.
        if (picture.loadFromData(device.getThumb(), "JPEG") || picture.loadFromData(device.getThumb()))
            return picture;
    }
    return QPixmap(resourceOf(device.getOSType()));
}
