#pragma once

#include <QCoreApplication>

#include "db/historycontain.h"

// What a history entry's outcome means for its card.
class HistoryOutcome {
    Q_DECLARE_TR_FUNCTIONS(HistoryOutcome)
public:
    static QString text(int taskType, int result);
    static bool isSuccess(int result) { return result == HistoryContain::RESULT_SUCCESS; }
    // A failed or paused transfer that can be taken up again while its key lives.
    static bool isResumable(const HistoryContain& entry);
    // Why a transfer that did not succeed ended so, from its stored error; empty when unknown.
    static QString cause(const HistoryContain& entry);
};
