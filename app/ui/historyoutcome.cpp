/*
 * Maps a history entry's result to the word shown for it, and tells whether an unfinished,
 * non-direct transfer can still be resumed.
 */
#include "ui/historyoutcome.h"

QString HistoryOutcome::text(int taskType, int result)
{
    switch (result) {
    case HistoryContain::RESULT_SUCCESS: return taskType == TransTaskType::RECV_UPLOAD ? tr("Completed") : tr("Done");
    case HistoryContain::RESULT_SELF_CANCEL: return tr("Paused");
    case HistoryContain::RESULT_PEER_CANCEL: return tr("Other Party Paused");
    default: return tr("Fail");
    }
}

bool HistoryOutcome::isResumable(const HistoryContain& entry)
{
    const int type = entry.getTransTaskType().getType();
    // Direct transfers never resume; any other unfinished one needs a key with seconds left.
    return !isSuccess(entry.getResult()) && type != TransTaskType::SEND_DIRECT && type != TransTaskType::RECV_DIRECT &&
           entry.getKeyInfo().getRemainSec() > 0;
}
