#pragma once

#include <QString>

// Byte counts as text for the user: a number and a unit that go together as "%1 %2".
class SizeConvertor {
public:
    static SizeConvertor* instance();
    static void cleanUp();

    // "GB", "MB", "KB" or "bytes".
    QString getUnit(qint64 bytes) const;
    // The count in the given unit with two decimals; any unit but GB/MB/KB gives the integer.
    QString convert(qint64 bytes, const QString& unit) const;
    // MB or KB with two decimals, else the integer (never GB).
    QString convert(qint64 bytes) const;

    virtual ~SizeConvertor() = default;

private:
    SizeConvertor() = default;
    static SizeConvertor* instance_;
};
