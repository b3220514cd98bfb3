#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Dates and times as text: in the system's own format for Korean and Japanese, else in
// English, whatever the country.
class TimeFormatProvider {
public:
    static TimeFormatProvider* instance();
    static void cleanUp();

    // The locale used for a given system locale.
    static QLocale localeFor(const QLocale& system);

    QString getTime(const QDateTime& time) const;
    QString getDate(const QDateTime& time) const;
    QString getDateTime(const QDateTime& time) const;
    QString getDateNoYear(const QDateTime& time) const;

    const QLocale& locale() const { return locale_; }
    void setLocale(const QLocale& system) { locale_ = localeFor(system); }

    virtual ~TimeFormatProvider() = default;

private:
    TimeFormatProvider();
    QLocale locale_;
    static TimeFormatProvider* instance_;
};
