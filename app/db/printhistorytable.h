#pragma once

#include <QString>

// Diagnostic: writes the four history tables to the Qt debug log. Nothing calls it in normal use.
class PrintHistoryTable {
public:
    static PrintHistoryTable* instance();
    static void cleanUp();

    void print() const;
    // One table with a dashed header line; shared by the other table printers.
    static void printTable(const QString& table);

private:
    PrintHistoryTable() = default;
    static PrintHistoryTable* instance_;
};
