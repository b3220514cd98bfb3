/*
 * Nearby device record that adds a push-id flag to the shared fields; clone() returns a heap copy
 * that the caller owns.
 */
#pragma once

#include "ostrel/DeviceInfo.h"
#include "task/devinfobase.h"

// A device published nearby.
class DevInfoNearby : public DevInfoBase {
public:
    DevInfoNearby() = default;
    DevInfoNearby(const QString& deviceId, const QString& deviceName, const QString& profileName, const QString& osType,
                  bool hasPushId)
        : DevInfoBase(deviceId, deviceName, profileName, osType), hasPushId_(hasPushId)
    {
    }
    explicit DevInfoNearby(const Ostrel::DeviceInfo& info) : DevInfoBase(info), hasPushId_(info.hasPushId) {}
    DevInfoBase* clone() const override { return new DevInfoNearby(*this); }
    bool isHasPushID() const { return hasPushId_; }

private:
    // A default-constructed record reports no push id.
    bool hasPushId_ = false;
};
