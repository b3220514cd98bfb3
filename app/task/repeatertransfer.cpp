/*
 * Turns the engine's per-file transfer records into Qt value types and emits them, alongside the
 * base finish and error. Each record is read once, at emission, and copied into a TransFileState,
 * so listeners on other threads receive copies, not engine records. The constructor registers the
 * metatypes the queued connections need to carry these values.
 */
#include "task/repeatertransfer.h"

#include <QMetaType>

#include "task/transtasktype.h"

RepeaterTransfer::RepeaterTransfer(QObject* receiver) : RepeaterBase(receiver) { registerMetaTypes(); }

void RepeaterTransfer::registerMetaTypes()
{
    // A function-local static runs its initializer once per process, thread-safely, however many
    // repeaters are built.
    static const bool done = [] {
        qRegisterMetaType<TransFileState>("TransFileState");
        qRegisterMetaType<TransFileStateList>("TransFileStateList");
        qRegisterMetaType<TransTaskType>("TransTaskType");
        return true;
    }();
    (void)done;
}

void RepeaterTransfer::relayTo(QObject* context, TaskListener* listener)
{
    RepeaterBase::relayTo(context, listener);
    relay(context, listener, &RepeaterTransfer::sendSigFileStateList, &TaskListener::recvSigFileStateList);
    relay(context, listener, &RepeaterTransfer::sendSigFileState, &TaskListener::recvSigFileState);
    relay(context, listener, &RepeaterTransfer::sendSigPeerDevID, &TaskListener::recvSigPeerDevID);
    // Only the screens that show a route do something with it.
    relay(context, listener, &RepeaterTransfer::sendSigDirectEncrypted, &TaskListener::recvSigDirectEncrypted);
}

// Maps a per-file detail to a file state; for example, the end-of-file detail gives STAT_FINISHED,
// and any detail not listed gives STAT_OTHER.
int RepeaterTransfer::stateOfDetail(int detail)
{
    using T = Ostrel::TransferTask;
    switch (detail) {
    case T::TRANSFERRING_SERVER: return TransFileState::STAT_SERVER;
    case T::TRANSFERRING_ACTIVE: return TransFileState::STAT_ACTIVE;
    case T::TRANSFERRING_PASSIVE: return TransFileState::STAT_PASSIVE;
    case T::TRANSFERRING_END_FILE: return TransFileState::STAT_FINISHED;
    default: return TransFileState::STAT_OTHER;
    }
}

TransFileState RepeaterTransfer::convert(const Ostrel::TransferTask::FileState& record, int transState)
{
    // The id comes from the record's address, so the same record yields the same id in the list
    // and in each per-file update.
    return TransFileState(QString::asprintf("%8p", static_cast<const void*>(&record)),
                          QString::fromStdWString(record.path), QString::fromStdWString(record.name),
                          static_cast<qint64>(record.size), static_cast<qint64>(record.transferredNow()), transState);
}

void RepeaterTransfer::sendFileStateList(const std::vector<Ostrel::TransferTask::FileState*>& records)
{
    TransFileStateList list;
    // Null records are skipped; every entry is given STAT_OTHER, whatever the record's progress.
    for (const Ostrel::TransferTask::FileState* record : records)
        if (record)
            list.add(convert(*record, TransFileState::STAT_OTHER));
    emit sendSigFileStateList(list);
}

void RepeaterTransfer::sendFileState(const Ostrel::TransferTask::FileState* record, int detail)
{
    // A null record sends nothing for this event.
    if (record)
        emit sendSigFileState(convert(*record, stateOfDetail(detail)));
}
