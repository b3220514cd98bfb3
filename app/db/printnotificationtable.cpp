/*
 * Prints the notification table to the debug log through PrintHistoryTable's shared table printer,
 * behind the same create-on-first-use singleton as the other printers.
 */
#include "db/printnotificationtable.h"

#include "db/printhistorytable.h"
#include "db/sql.h"

PrintNotificationTable* PrintNotificationTable::instance_ = nullptr;

PrintNotificationTable* PrintNotificationTable::instance()
{
    if (!instance_)
        instance_ = new PrintNotificationTable();
    return instance_;
}

void PrintNotificationTable::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

void PrintNotificationTable::print() const { PrintHistoryTable::printTable(SQL::getNotificationTableName()); }
