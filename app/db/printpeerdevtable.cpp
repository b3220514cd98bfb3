/*
 * Prints the peer device table to the debug log through PrintHistoryTable::printTable, held in a
 * singleton created on first use.
 */
#include "db/printpeerdevtable.h"

#include "db/printhistorytable.h"
#include "db/sql.h"

PrintPeerDevTable* PrintPeerDevTable::instance_ = nullptr;

PrintPeerDevTable* PrintPeerDevTable::instance()
{
    if (!instance_)
        instance_ = new PrintPeerDevTable();
    return instance_;
}

void PrintPeerDevTable::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

void PrintPeerDevTable::print() const { PrintHistoryTable::printTable(SQL::getPeerDevTableName()); }
