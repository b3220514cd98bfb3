/*
 * A value record of one peer device: the table reader fills it from a row, and a default-built one
 * stands for a missing or hidden device, which isValid reports. Q_DECLARE_METATYPE lets it be
 * carried inside a QVariant.
 */
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// One peer device as the device list shows it.
class PeerDevContain {
public:
    PeerDevContain() = default;
    // Only the id is set and the other fields stay empty or false, as when a device is first
    // recorded by its id alone.
    explicit PeerDevContain(const QString& devId) : devId_(devId), valid_(true) {}
    PeerDevContain(const QString& devId, const QString& devName, const QString& profile, const QString& osType,
                   bool hasPushId, const QByteArray& thumb)
        : devId_(devId),
          devName_(devName),
          profile_(profile),
          osType_(osType),
          hasPushId_(hasPushId),
          thumb_(thumb),
          valid_(true)
    {
    }

    bool isValid() const { return valid_; }
    const QString& getDevID() const { return devId_; }
    const QString& getDevName() const { return devName_; }
    const QString& getProfile() const { return profile_; }
    const QString& getOSType() const { return osType_; }
    bool getHasPushID() const { return hasPushId_; }
    const QByteArray& getThumb() const { return thumb_; }

private:
    QString devId_;
    QString devName_;
    QString profile_;
    QString osType_;
    bool hasPushId_ = false;
    QByteArray thumb_;
    bool valid_ = false;
};

Q_DECLARE_METATYPE(PeerDevContain)
