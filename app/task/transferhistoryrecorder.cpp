#include "task/transferhistoryrecorder.h"

#include "db/historywritehelper.h"
#include "task/paramdownload.h"
#include "task/paramupload.h"
#include "task/repeaterbase.h"

TransferHistoryRecorder::TransferHistoryRecorder(const ParamBase& param, RepeaterBase* repeater, QObject* parent)
    : QObject(parent)
{
    group_.setParam(param);
    group_.setStartTime(QDateTime::currentDateTime());
    if (const auto* download = dynamic_cast<const ParamDownload*>(&param)) {
        if (!download->getPeerDevID().isEmpty())
            group_.setPeerDevID(download->getPeerDevID());
        if (!download->getComment().isEmpty())
            group_.setComment(download->getComment());
    } else if (const auto* upload = dynamic_cast<const ParamUpload*>(&param)) {
        if (!upload->getThumbnail().isEmpty())
            group_.setMainThumb(upload->getThumbnail());
    }
    // Each repeater kind relays what its task tells: the key of a send or of a receive.
    repeater->relayTo(this, this);
}

void TransferHistoryRecorder::recvSigTaskType(const TransTaskType& type) { group_.setTransTaskType(type); }

void TransferHistoryRecorder::recvSigKeyInfo(const QString& key, const QString& link, const QDateTime& expiry)
{
    group_.setKey(key);
    group_.setLinkUrl(link);
    group_.setExpTime(expiry);
}

void TransferHistoryRecorder::recvSigKeyInfo(const QString& key, const QDateTime& expiry)
{
    group_.setKey(key);
    group_.setExpTime(expiry);
}

void TransferHistoryRecorder::recvSigPeerDevID(const QString& id)
{
    // A device named by the controller (a push) stays; the engine's word only fills a gap.
    if (!group_.isPeerDevID())
        group_.setPeerDevID(id);
}

void TransferHistoryRecorder::recvSigFileStateList(const TransFileStateList& list)
{
    files_ = list;
    hasFiles_ = true;
}

// Kept apart from the group until the end: updating the group's copy would copy the whole list
// for every event of a large transfer.
void TransferHistoryRecorder::recvSigFileState(const TransFileState& state)
{
    files_.update(state);
    route_.see(state.getTransState());
}

// The route as the live card tells it, so that the history card says the same.
void TransferHistoryRecorder::recvSigDirectEncrypted(bool encrypted) { route_.setDirectEncrypted(encrypted); }

// The last error names why a transfer failed, for its history card.
void TransferHistoryRecorder::recvSigError(const int& code) { group_.setErrorState(code); }

void TransferHistoryRecorder::recvSigFinish(const int& detail)
{
    group_.setFinishState(detail);
    group_.setRoute(route_);
    if (hasFiles_)
        group_.setFileStateList(files_);
    // A run that never learned its key (a wrong key, no service) was no transfer.
    if (written_ || !group_.isTransTaskType())
        return;
    written_ = true;
    historyId_ = HistoryWriteHelper::instance()->write(group_);
    emit historyWritten(historyId_);
}
