#pragma once

// Diagnostic: writes the PEERDEVTABLENAME table to the Qt debug log. Nothing calls it in normal use.
class PrintPeerDevTable {
public:
    static PrintPeerDevTable* instance();
    static void cleanUp();

    void print() const;

private:
    PrintPeerDevTable() = default;
    static PrintPeerDevTable* instance_;
};
