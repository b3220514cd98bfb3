/*
 * Converts an engine DeviceInfo to Qt strings: the narrow fields as UTF-8, profileName from its
 * wide string.
 */
#include "task/devinfobase.h"

#include "ostrel/DeviceInfo.h"

DevInfoBase::DevInfoBase(const Ostrel::DeviceInfo& info)
    : deviceId_(QString::fromStdString(info.deviceId)),
      deviceName_(QString::fromStdString(info.deviceName)),
      profileName_(QString::fromStdWString(info.profileName)),
      osType_(QString::fromStdString(info.osType))
{
}
