/*
 * Turns a history entry's result into the card's outcome word, decides whether the entry can be
 * resumed, and builds the text of a failure's cause.
 */
#include "ui/room/historyoutcome.h"

#include "ui/failurereason.h"

QString HistoryOutcome::text(int taskType, int result)
{
    switch (result) {
    // A successful receive of an upload reads "Completed", other successes read "Done", and any
    // unlisted result reads "Fail".
    case HistoryContain::RESULT_SUCCESS: return taskType == TransTaskType::RECV_UPLOAD ? tr("Completed") : tr("Done");
    case HistoryContain::RESULT_SELF_CANCEL: return tr("Paused");
    case HistoryContain::RESULT_PEER_CANCEL: return tr("Other Party Paused");
    default: return tr("Fail");
    }
}

bool HistoryOutcome::isResumable(const HistoryContain& entry)
{
    const int type = entry.getTransTaskType().getType();
    // An entry can be resumed only if it did not succeed, is not one of the two direct kinds, and
    // its key still has time left.
    return !isSuccess(entry.getResult()) && type != TransTaskType::SEND_DIRECT && type != TransTaskType::RECV_DIRECT &&
           entry.getKeyInfo().getRemainSec() > 0;
}

QString HistoryOutcome::cause(const HistoryContain& entry)
{
    // There is no cause for a success or for error code 0. Otherwise the cause is worded for the
    // receiving or sending side, according to the task type.
    if (isSuccess(entry.getResult()) || entry.getErrorCode() == 0)
        return QString();
    const FailureReason::Side side =
        entry.getTransTaskType().isRecv() ? FailureReason::Receiving : FailureReason::Sending;
    return FailureReason::transfer(entry.getErrorCode(), side, entry.getKeyInfo().getKey(),
                                   entry.getKeyInfo().getExpTime());
}
