/*
 * Formats dates and times in one locale, chosen from the system locale when the instance is
 * created and replaceable with setLocale. The instance is created lazily and cleanUp deletes it,
 * so the next instance() reads the system locale afresh.
 */
#include "ui/kit/timeformatprovider.h"

TimeFormatProvider* TimeFormatProvider::instance_ = nullptr;

TimeFormatProvider* TimeFormatProvider::instance()
{
    if (!instance_)
        instance_ = new TimeFormatProvider();
    return instance_;
}

void TimeFormatProvider::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

TimeFormatProvider::TimeFormatProvider() : locale_(localeFor(QLocale::system())) {}

QLocale TimeFormatProvider::localeFor(const QLocale& system)
{
    if (system.language() == QLocale::Korean || system.language() == QLocale::Japanese)
        return system;
    // AnyCountry gives English its default country conventions, whatever the system's region.
    return QLocale(QLocale::English, QLocale::AnyCountry);
}

QString TimeFormatProvider::getTime(const QDateTime& time) const
{
    return locale_.toString(time.time(), QLocale::ShortFormat);
}

QString TimeFormatProvider::getDate(const QDateTime& time) const
{
    return locale_.toString(time.date(), QLocale::ShortFormat);
}

QString TimeFormatProvider::getDateTime(const QDateTime& time) const
{
    return locale_.toString(time, QLocale::ShortFormat);
}

// This bypasses the locale: the month and day are always zero-padded and slash-separated. Example:
// 5 March gives "03/05".
QString TimeFormatProvider::getDateNoYear(const QDateTime& time) const { return time.toString("MM/dd"); }
