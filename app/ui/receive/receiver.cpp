/*
 * Drives one receive through a task from TaskManager. run() starts a download, and the task then
 * calls the recvSig* listeners, which gather state in a TransInfoGroup, open a live card in the
 * peer's room once the task type and file list are known, and forward progress to that card. A
 * link-sharing error at finish restarts the same key as a link-sharing download. When a type is
 * known, the end waits for both the finish and the history write; conclude() then adds the history
 * to the room and notifies the desktop, and finishWith() emits endTrans or error and deletes the
 * object.
 */
#include "ui/receive/receiver.h"

#include "task/paramdownload.h"
#include "task/paramlinksharingdownload.h"
#include "task/taskdetail.h"
#include "task/taskdownload.h"
#include "task/taskmanager.h"
#include "task/transferhistoryrecorder.h"
#include "ui/toast/desktopnotifier.h"
#include "ui/failurereason.h"
#include "ui/room/rooms.h"
#include "ui/room/transtaskitem.h"

namespace {
const int kErrorLinkSharing = TaskDetail::LinkSharingKey;
const int kFinishCancel = TaskDetail::Cancelled;
}  // namespace

Receiver::Receiver(const QString& key, const QString& comment, QObject* parent)
    : QObject(parent), key_(key), comment_(comment)
{
}

void Receiver::run() { start(ParamDownload(key_, fallbackDevId_, comment_)); }

void Receiver::runShareLink() { start(ParamLinkSharingDownload(key_, "", "")); }

void Receiver::start(const ParamBase& param)
{
    // Every start clears the previous run first, so the link-sharing restart begins with no card,
    // type, error, failure text or history id; key, comment and the fallbacks set by callers are
    // kept.
    reset();
    task_ = TaskManager::instance()->runTask(param, this);
    group_.setParam(param);
    // A null task, or one that is not a TaskTransfer, ends the run at once with a network error,
    // and ended_ makes later finish signals return early.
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
    // The card is removed before the fields reset, so a restarted run never leaves the earlier
    // run's card in the room.
    removeCard();
    group_ = TransInfoGroup();
    type_ = TransTaskType::UNKNOWN;
    hasList_ = began_ = ended_ = finishSeen_ = written_ = selfCancelled_ = false;
    failure_.clear();
    errorState_ = 0;
    retryAfter_ = RetryAfter();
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
    // The card is made once per run, and only after the task type is known; a list that arrives
    // earlier only records whether it had files.
    if (began_ || type_ == TransTaskType::UNKNOWN)
        return;
    began_ = true;
    group_.setStartTime(QDateTime::currentDateTime());
    // The id reported by the task wins; the id given by setDevID is used until then.
    const QString peer = peerDevId_.isEmpty() ? fallbackDevId_ : peerDevId_;
    if (Rooms* slave = Rooms::existing())
        card_ = slave->addTask(type_, list, peer);
    if (card_) {
        connect(card_, &TransTaskItem::userCancel, this, &Receiver::userCancel);
        // The card's time replaces the clock time just set, so the group's start time matches what
        // the card shows.
        group_.setStartTime(card_->getTime());
        card_->setKey(key_);
    }
    // beginTrans is emitted even when no room exists to hold a card.
    emit beginTrans();
}

void Receiver::recvSigFileState(const TransFileState& state)
{
    if (card_)
        card_->sendState(state);
}

void Receiver::recvSigPeerDevID(const QString& id) { peerDevId_ = id; }

void Receiver::recvSigDirectEncrypted(bool encrypted)
{
    if (card_)
        card_->sendDirectEncrypted(encrypted);
}

void Receiver::recvSigError(const int& code)
{
    errorState_ = code;
    group_.setErrorState(code);
    if (card_)
        card_->sendError(code);
}

void Receiver::recvSigFinish(const int& state)
{
    // The finish state is recorded and passed to the card even after the run has ended, but only a
    // run that has not ended goes any further.
    group_.setFinishState(state);
    finishSeen_ = true;
    if (card_)
        card_->sendFinish(state);
    if (ended_)
        return;
    // On a link-sharing key error the window gets the terms URL, which is empty when the task is
    // not a TaskDownload, and the same key starts again as a link-sharing download whose reset
    // removes this run's card.
    if (errorState_ == kErrorLinkSharing) {
        const auto* download = qobject_cast<TaskDownload*>(task_.data());
        const QString terms = download ? download->getLinkSharingTermsUrl() : QString();
        emit linkSharing(terms);
        runShareLink();
        return;
    }
    if (peerDevId_.isEmpty())
        peerDevId_ = fallbackDevId_;
    // The failure text is worked out here, while errorState_ and type_ still describe this run,
    // and is kept for conclude().
    failure_ = failureText(state);
    // A run that learned its task type has a history entry coming; a failed transfer shows it in
    // its room at once, with Resume, rather than after the next start.
    if (written_ || type_ == TransTaskType::UNKNOWN || !task_)
        conclude();
}

QString Receiver::failureText(int finishState) const
{
    // The expiry from the task's key info is preferred; the value from setKeyExpiry is used only
    // when the task sent none.
    const QDateTime expiry = group_.isExpTime() ? group_.getExpTime() : fallbackExpiry_;
    // An error code yields FailureReason's text when it has one; an empty text falls through to
    // the checks below.
    if (errorState_ != 0) {
        const QString cause = FailureReason::transfer(errorState_, FailureReason::Receiving, key_, expiry, retryAfter_);
        if (!cause.isEmpty())
            return cause;
    }
    // This is an upload receive that got no files from the task and none from setTransStateList.
    if (type_ == TransTaskType::RECV_UPLOAD && !hasList_ && fallbackList_.count() == 0)
        return tr("Upload Incomplete, Ask Other Party to Reupload");
    if (type_ != TransTaskType::RECV_UPLOAD && peerDevId_.isEmpty()) {
        // A sender that gives up before the first file never names its device.
        if (finishState == kFinishCancel && !selfCancelled_)
            return FailureReason::stoppedByPeer(FailureReason::Receiving);
        return tr("Unknown Device");
    }
    return QString();
}

void Receiver::recvSigHistoryWritten(int id)
{
    historyId_ = id;
    written_ = true;
    // The history write can arrive before or after the finish, and whichever comes second
    // concludes. For example, if the finish comes first with a known type, this call concludes; if
    // the write comes first, written_ lets recvSigFinish conclude.
    if (finishSeen_ && !ended_)
        conclude();
}

void Receiver::conclude()
{
    // A reported write with no id below zero ends with the stored failure, or a generic text when
    // there is none, without adding history or notifying.
    if (written_ && historyId_ < 0) {
        finishWith(failure_.isEmpty() ? tr("error writing transfer information") : failure_);
        return;
    }
    // A run without a history id or without a peer id adds nothing to a room but still notifies.
    if (historyId_ >= 0 && !peerDevId_.isEmpty()) {
        if (Rooms* slave = Rooms::existing())
            slave->addDevHistory(peerDevId_, historyId_);
    }
    // transferEnded receives -1 when no history id was reported.
    DesktopNotifier::instance()->transferEnded(historyId_, true);
    finishWith(failure_);
}

void Receiver::finishWith(const QString& errorText)
{
    // ended_ is set before the signals, so no slot reacting to them can make this run conclude
    // again. deleteLater waits for control to return to the event loop.
    ended_ = true;
    removeCard();
    if (errorText.isEmpty())
        emit endTrans();
    else
        emit error(errorText);
    deleteLater();
}

void Receiver::removeCard()
{
    if (card_)
        card_->remove();
    card_ = nullptr;
}

void Receiver::userCancel(bool force)
{
    // Without force, the card asks the user and a refusal stops here; with force, or with no card,
    // the cancel goes ahead.
    if (!force && card_ && !card_->askToCancel())
        return;
    cancel();
}

void Receiver::cancel()
{
    // Marking the cancel as the user's own keeps a cancelled finish from being reported as stopped
    // by the peer.
    group_.setSelfCancel(true);
    selfCancelled_ = true;
    if (task_)
        task_->cancel();
    if (card_)
        card_->sendCancel(true);
}
TransTaskItem* Receiver::card() const { return card_; }
