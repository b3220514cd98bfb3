/*
 * Turns byte counts into text with a unit. Units are powers of 1024, and the digits use the system
 * locale with two decimals. getUnit and the one-argument convert choose the unit by the same
 * thresholds, but the latter stops at MB. The instance is created lazily and cleanUp deletes it,
 * so a later instance() creates a fresh one.
 */
#include "ui/kit/sizeconvertor.h"

#include <QLocale>

SizeConvertor* SizeConvertor::instance_ = nullptr;

namespace {
const qint64 kKB = qint64(1) << 10;
const qint64 kMB = qint64(1) << 20;
const qint64 kGB = qint64(1) << 30;

QString twoDecimals(qint64 bytes, qint64 unit)
{
    return QLocale::system().toString(double(bytes) / double(unit), 'f', 2);
}
}  // namespace

SizeConvertor* SizeConvertor::instance()
{
    if (!instance_)
        instance_ = new SizeConvertor();
    return instance_;
}

void SizeConvertor::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

QString SizeConvertor::getUnit(qint64 bytes) const
{
    // bytes > kGB - 1 means at least 1 GiB. Example: 1536 gives "KB", and convert(1536, "KB")
    // gives 1.50 in the system's decimal format.
    if (bytes > kGB - 1)
        return "GB";
    if (bytes > kMB - 1)
        return "MB";
    if (bytes > kKB - 1)
        return "KB";
    return "bytes";
}

QString SizeConvertor::convert(qint64 bytes, const QString& unit) const
{
    if (unit == "GB")
        return twoDecimals(bytes, kGB);
    if (unit == "MB")
        return twoDecimals(bytes, kMB);
    if (unit == "KB")
        return twoDecimals(bytes, kKB);
    // A plain count, without group separators.
    return QString::number(bytes);
}

QString SizeConvertor::convert(qint64 bytes) const
{
    // Counts of 1 GiB and above also come out in MB. Example: 2 GiB gives 2048.00 in the locale's
    // format.
    if (bytes > kMB - 1)
        return twoDecimals(bytes, kMB);
    if (bytes > kKB - 1)
        return twoDecimals(bytes, kKB);
    // A plain count, without group separators.
    return QString::number(bytes);
}
