#pragma once

#include <QCoreApplication>
#include <QString>

// How long a key has left, as the cards show it under their buttons.
class ExpTimeText {
    Q_DECLARE_TR_FUNCTIONS(ExpTimeText)
public:
    // "Expired" below one second, hours and minutes below a day, else whole days where more
    // than half a day left counts as one more.
    static QString text(qint64 remainSec);
};
