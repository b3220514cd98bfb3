#pragma once

// Diagnostic: writes the NOTIFICATION table to the Qt debug log. Nothing calls it in normal use.
class PrintNotificationTable {
public:
    static PrintNotificationTable* instance();
    static void cleanUp();

    void print() const;

private:
    PrintNotificationTable() = default;
    static PrintNotificationTable* instance_;
};
