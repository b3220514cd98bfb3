#pragma once

#include "db/historycontain.h"

class TransInfoGroup;

// Turns what a send or receive learned (its TransInfoGroup) into a history entry and writes it.
class HistoryWriteHelper {
public:
    static HistoryWriteHelper* instance();
    static void cleanUp();

    // The new entry's id, or -1.
    int write(const TransInfoGroup& group) const;
    HistoryContain create(const TransInfoGroup& group) const;
    // The engine's finish code as a stored result: 258 cancelled (by this side or the other),
    // 259 failed, anything else succeeded.
    static HistoryContain::TransResult convertToResult(int finishState, bool selfCancel);

private:
    HistoryWriteHelper() = default;
    static HistoryWriteHelper* instance_;
};
