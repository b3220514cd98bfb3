#include "task/tasktransfer.h"

#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>

#include "ostrel/TransferTask.h"
#include "task/engine.h"
#include "task/paramupload.h"
#include "task/repeatertransfer.h"
#include "task/taskvalue.h"
#include "task/transferhistoryrecorder.h"

TaskTransfer::TaskTransfer(const ParamBase& param, QObject* receiver, RepeaterTransfer* repeater)
    : TaskBase(param, receiver, repeater), recorder_(new TransferHistoryRecorder(param, repeater, this))
{
    if (auto* listener = dynamic_cast<TaskListener*>(receiver))
        connect(recorder_, &TransferHistoryRecorder::historyWritten, receiver,
                [listener](int id) { listener->recvSigHistoryWritten(id); });
}

TaskTransfer::~TaskTransfer()
{
    if (isRunning())
        cancel();
    wait();
    // The finish event is still queued for the recorder (at shutdown nobody runs the event loop
    // again); delivering it now writes the interrupted transfer to the history.
    QCoreApplication::sendPostedEvents(recorder_, QEvent::MetaCall);
}

void TaskTransfer::cancel()
{
    recorder_->setSelfCancel(true);
    TaskBase::cancel();
}

RepeaterTransfer* TaskTransfer::transferRepeater() const { return static_cast<RepeaterTransfer*>(getRepeater()); }

bool TaskTransfer::isPeerDev() const
{
    const auto* upload = dynamic_cast<const ParamUpload*>(getParam());
    return !(upload &&
             (upload->getMode() == ParamUpload::MODE_UPLOAD || upload->getMode() == ParamUpload::MODE_HYBRID));
}

void TaskTransfer::sendPeerDev()
{
    if (!isPeerDev())
        return;
    std::string id;
    if (readTaskValue(getOstrelTask(), Ostrel::TransferTask::VALUE_PEER_DEVICE_ID, id) && !id.empty())
        transferRepeater()->sendPeerDevID(QString::fromStdString(id));
}

void TaskTransfer::callback(int state, int detail, const void* data)
{
    TaskBase::callback(state, detail, data);
    using T = Ostrel::TransferTask;
    if (state == T::STATE_PREPARING && detail == T::PREPARING_UPDATED_FILE_LIST) {
        sendPeerDev();
        if (data)
            transferRepeater()->sendFileStateList(*static_cast<const std::vector<T::FileState*>*>(data));
    } else if (state == T::STATE_TRANSFERRING) {
        // The direct session has its channel, and so knows whether it speaks TLS, before its
        // first bytes move. Progress events are dropped while others wait, so a quick direct
        // transfer may show only its finished files; in direct mode those moved directly too.
        bool direct = detail == T::TRANSFERRING_ACTIVE || detail == T::TRANSFERRING_PASSIVE;
        if (!encryptionSent_ && !direct && detail == T::TRANSFERRING_END_FILE) {
            T::Mode mode = T::MODE_NONE;
            direct = readTaskValue(getOstrelTask(), T::VALUE_MODE, mode) && mode == T::MODE_DIRECT;
        }
        if (!encryptionSent_ && direct) {
            const std::optional<bool> encrypted =
                getOstrelTask() ? engine().routeEncrypted(*getOstrelTask(), false) : std::nullopt;
            if (encrypted) {
                encryptionSent_ = true;
                transferRepeater()->sendDirectEncrypted(*encrypted);
            }
        }
        transferRepeater()->sendFileState(static_cast<const T::FileState*>(data), detail);
    }
}
