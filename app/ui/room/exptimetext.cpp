#include "ui/room/exptimetext.h"

QString ExpTimeText::text(qint64 remainSec)
{
    if (remainSec < 1)
        return tr("Expired");
    // Under a day, the time is shown as hours and minutes: 5400 s reads "Exp.1h 30m". Above a day,
    // 129601 s rounds up to 2 days, while exactly 129600 stays at 1.
    if (remainSec < 86400)
        return tr("Exp.%1h %2m").arg(remainSec / 3600).arg((remainSec % 3600) / 60);
    qint64 days = remainSec / 86400;
    if (remainSec % 86400 > 43200)
        ++days;
    return tr("Exp.%1Days").arg(days);
}
