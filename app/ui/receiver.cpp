/*
 * Follows one receive task from start to finish without a transfer card. run() starts a download
 * through TaskManager, and the recvSig* listeners gather state in a TransInfoGroup. The first file
 * list with a known type emits beginTrans. At the finish the key is either restarted as a
 * link-sharing download, reported with an error text, or held until the history write before
 * endTrans.
 */
#include "ui/receiver.h"

#include "task/paramdownload.h"
#include "task/paramlinksharingdownload.h"
#include "task/taskdownload.h"
#include "task/taskmanager.h"
#include "task/transferhistoryrecorder.h"

namespace {
const int kErrorInvalidKey = 532;
const int kErrorNetwork = 515;
const int kErrorLinkSharing = 536;
}  // namespace

Receiver::Receiver(const QString& key, const QString& comment, QObject* parent)
    : QObject(parent), key_(key), comment_(comment)
{
}

void Receiver::setSigRecver(const QObject& recver)
{
    // These string-based connections need the receiving object to have slots with exactly these
    // names and signatures, and they are checked only at run time.
    connect(this, SIGNAL(beginTrans()), &recver, SLOT(beginTrans()));
    connect(this, SIGNAL(endTrans()), &recver, SLOT(endTrans()));
    connect(this, SIGNAL(error(QString)), &recver, SLOT(error(QString)));
    connect(this, SIGNAL(linkSharing(QString)), &recver, SLOT(slotLinkSharing(QString)));
}

void Receiver::run() { start(ParamDownload(key_, fallbackDevId_, comment_)); }

void Receiver::runShareLink() { start(ParamLinkSharingDownload(key_, "", "")); }

void Receiver::start(const ParamBase& param)
{
    // Per-run state is reset so a link-sharing restart starts clean; key, comment and the
    // fallbacks set by callers are kept.
    reset();
    task_ = TaskManager::instance()->runTask(param, this);
    group_.setParam(param);
    // A null or non-transfer task ends the run at once with a network error, and ended_ makes
    // later finish signals return early.
    if (auto* transfer = qobject_cast<TaskTransfer*>(task_.data())) {
        if (!fallbackThumb_.isEmpty())
            transfer->getHistoryRecorder()->setMainThumb(fallbackThumb_);
    } else {
        ended_ = true;
        emit error(tr("Network Error"));
    }
}

void Receiver::reset()
{
    group_ = TransInfoGroup();
    type_ = TransTaskType::UNKNOWN;
    hasList_ = began_ = ended_ = finishSeen_ = written_ = false;
    errorState_ = 0;
    historyId_ = -1;
}

void Receiver::recvSigKeyInfo(const QString& key, const QDateTime& expiry)
{
    group_.setKey(key);
    group_.setExpTime(expiry);
}

void Receiver::recvSigTaskType(const TransTaskType& type)
{
    type_ = type.getType();
    group_.setTransTaskType(type);
}

void Receiver::recvSigFileStateList(const TransFileStateList& list)
{
    hasList_ = list.count() > 0;
    // beginTrans fires once per run, and only after the task type is known.
    if (began_ || type_ == TransTaskType::UNKNOWN)
        return;
    began_ = true;
    group_.setStartTime(QDateTime::currentDateTime());
    emit beginTrans();
}

void Receiver::recvSigFileState(const TransFileState&) {}

void Receiver::recvSigPeerDevID(const QString& id) { peerDevId_ = id; }

void Receiver::recvSigError(const int& code)
{
    errorState_ = code;
    group_.setErrorState(code);
}

void Receiver::recvSigFinish(const int& state)
{
    group_.setFinishState(state);
    finishSeen_ = true;
    // After the run has ended, a finish is only recorded.
    if (ended_)
        return;
    if (errorState_ == kErrorLinkSharing) {
        const auto* download = qobject_cast<TaskDownload*>(task_.data());
        const QString terms = download ? download->getLinkSharingTermsUrl() : QString();
        emit linkSharing(terms);
        runShareLink();
        return;
    }
    if (peerDevId_.isEmpty())
        peerDevId_ = fallbackDevId_;
    QString text;
    // Error texts are tried in order: invalid key, network, an upload with no files, then a
    // non-upload with no peer id. Any text ends the run here without waiting for the history
    // write.
    if (errorState_ == kErrorInvalidKey)
        text = tr("Invalid Key");
    else if (errorState_ == kErrorNetwork)
        text = tr("Network Error");
    else if (type_ == TransTaskType::RECV_UPLOAD && !hasList_ && fallbackList_.count() == 0)
        text = tr("Upload Incomplete, Ask Other Party to Reupload");
    else if (type_ != TransTaskType::RECV_UPLOAD && peerDevId_.isEmpty())
        text = tr("Unknown Device");
    if (!text.isEmpty()) {
        ended_ = true;
        emit error(text);
        deleteLater();
        return;
    }
    // With no error text, a known type waits for recvSigHistoryWritten unless the write has
    // already come; an unknown type concludes at once.
    if (written_ || type_ == TransTaskType::UNKNOWN)
        conclude();
}

void Receiver::recvSigHistoryWritten(int id)
{
    historyId_ = id;
    written_ = true;
    // Whichever of the finish and the history write comes second concludes, and ended_ limits that
    // to one time.
    if (finishSeen_ && !ended_)
        conclude();
}

void Receiver::conclude()
{
    ended_ = true;
    // A reported write without a valid id, below zero, ends as a write error; anything else,
    // including an unknown-type run with no history, ends normally.
    if (written_ && historyId_ < 0)
        emit error(tr("error writing transfer information"));
    else
        emit endTrans();
    deleteLater();
}

void Receiver::userCancel(bool force)
{
    Q_UNUSED(force)  // without a transfer card there is nobody else to ask
    cancel();
}

void Receiver::cancel()
{
    if (task_)
        task_->cancel();
}
