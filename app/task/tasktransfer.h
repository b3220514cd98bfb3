#pragma once

#include "task/taskbase.h"

class RepeaterTransfer;
class TransferHistoryRecorder;

// What the send and receive wrappers share: the file list and per-file events, and the peer
// device id where the user may see it.
class TaskTransfer : public TaskBase {
    Q_OBJECT
public:
    TaskTransfer(const ParamBase& param, QObject* receiver, RepeaterTransfer* repeater);
    // A transfer still running is cancelled; its last events are handed to the history first.
    ~TaskTransfer() override;

    // Cancelled by this device: the history tells it apart from a cancel by the other side.
    void cancel() override;
    // Writes the history entry when the transfer finishes (the receiver's slot
    // recvSigHistoryWritten(int), when it has one, learns the new id).
    TransferHistoryRecorder* getHistoryRecorder() const { return recorder_; }

    void callback(int state, int detail, const void* data) override;
    // False for a send whose key goes through the service (upload or hybrid), true otherwise.
    bool isPeerDev() const;
    // Emits the peer device id when isPeerDev() and the engine knows one.
    void sendPeerDev();

protected:
    RepeaterTransfer* transferRepeater() const;

private:
    TransferHistoryRecorder* recorder_;
    // Engine thread only: whether the direct route's encryption was already told.
    bool encryptionSent_ = false;
};
