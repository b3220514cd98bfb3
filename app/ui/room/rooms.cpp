/*
 * Finds a device's latest stored time by comparing its last history entry with its last
 * notification and keeping the later of the two.
 */
#include "ui/room/rooms.h"

#include "db/historymanager.h"
#include "db/notificationsqlmanager.h"

QDateTime Rooms::lastStoredTime(const QString& devID)
{
    QDateTime last;
    const HistoryContain entry = HistoryManager::instance()->readLast(devID);
    if (entry.isValid())
        last = entry.getTime();
    const NotificationContain note = NotificationSQLManager::instance()->readLast(devID);
    // When there is no history time, a valid notification time is taken as it is.
    if (note.isValid() && (!last.isValid() || note.getTime() > last))
        last = note.getTime();
    return last;
}
