#include "ui/send/sender.h"

#include "core/log.h"
#include "db/mainthumbextractor.h"
#include "task/parampushkey.h"
#include "task/paramupload.h"
#include "task/taskmanager.h"
#include "task/tasktransfer.h"
#include "task/transferhistoryrecorder.h"
#include "ui/toast/desktopnotifier.h"
#include "ui/failurereason.h"
#include "ui/room/rooms.h"
#include "ui/share/sharepane.h"
#include "ui/room/transtaskitem.h"

Sender::Sender(const TransFileStateList& list, int mode, const QString& key, QObject* parent)
    : QObject(parent), list_(list), mode_(mode), startKey_(key)
{
}

void Sender::run()
{
    QByteArray thumb;
    if (mode_ != ParamUpload::MODE_DIRECT && startKey_.isEmpty())
        thumb = MainThumbExtractor::instance()->getThumb(list_, 380, 380);
    const ParamUpload param(list_, mode_, startKey_, thumb);
    task_ = TaskManager::instance()->runTask(param, this);
    group_.setParam(param);
    if (auto* transfer = qobject_cast<TaskTransfer*>(task_.data())) {
        TransferHistoryRecorder* recorder = transfer->getHistoryRecorder();
        if (!peerDevId_.isEmpty())
            recorder->setPeerDevID(peerDevId_);
        if (!comment_.isEmpty())
            recorder->setComment(comment_);
    }
    if (!task_) {
        ended_ = true;
        emit error(tr("Unknown Error"));
    }
}

void Sender::recvSigKeyInfo(const QString& key, const QString& link, const QDateTime& expiry)
{
    group_.setKey(key);
    group_.setLinkUrl(link);
    group_.setExpTime(expiry);
    Log::getLog(Log::Both) << "Sender: key " << key << " for " << QString::number(list_.count()) << " files\n";
    if (mode_ == ParamUpload::MODE_HYBRID)
        pushKey();
    emit sendKey(key, link);
}

void Sender::pushKey()
{
    if (peerDevId_.isEmpty())
        return;
    const QByteArray thumb = MainThumbExtractor::instance()->getThumb(list_, 160, 160);
    TaskManager::instance()->runTask(ParamPushKey(group_.getKey(), peerDevId_, thumb, comment_), nullptr);
}

void Sender::recvSigTaskType(const TransTaskType& type)
{
    type_ = type.getType();
    group_.setTransTaskType(type);
}

void Sender::recvSigFileStateList(const TransFileStateList& list)
{
    // The receiver's device connected: from here the transfer is followed in that device's room.
    if (began_ || type_ == TransTaskType::UNKNOWN)
        return;
    began_ = true;
    group_.setFileStateList(list);
    group_.setStartTime(QDateTime::currentDateTime());
    // Shares of a 24-hour link (type 1) are followed in the shared-links view, not in a room.
    Rooms* slave = Rooms::existing();
    if (type_ == TransTaskType::SEND_UPLOAD) {
        if (SharePane* shares = SharePane::instance())
            card_ = shares->addTask(list);
    } else if (slave)
        card_ = slave->addTask(type_, list, peerDevId_);
    if (card_) {
        connect(card_, &TransTaskItem::userCancel, this, &Sender::userCancel);
        group_.setStartTime(card_->getTime());
        card_->setKey(group_.getKey());
        card_->sendLinkUrl(group_.getLinkUrl());
    }
    emit beginTrans();
}

void Sender::recvSigFileState(const TransFileState& state)
{
    if (card_)
        card_->sendState(state);
}

void Sender::recvSigPeerDevID(const QString& id)
{
    if (peerDevId_.isEmpty())
        peerDevId_ = id;
}

void Sender::recvSigDirectEncrypted(bool encrypted)
{
    if (card_)
        card_->sendDirectEncrypted(encrypted);
}

void Sender::recvSigError(const int& code)
{
    errorState_ = code;
    group_.setErrorState(code);
    if (card_)
        card_->sendError(code);
}

void Sender::recvSigFinish(const int& state)
{
    group_.setFinishState(state);
    finishSeen_ = true;
    if (card_)
        card_->sendFinish(state);
    if (ended_)
        return;
    if (errorState_ != 0)
        failure_ =
            FailureReason::transfer(errorState_, FailureReason::Sending, group_.getKey(), QDateTime(), retryAfter_);
    if (failure_.isEmpty() && !began_ && cancelled_)
        failure_ = tr("Canceled");
    // A run that never learned what it was leaves no history entry to wait for; any other one is
    // shown in its room as soon as it is written, a failed one with its Resend.
    if (written_ || type_ == TransTaskType::UNKNOWN || !task_)
        conclude();
}

void Sender::recvSigHistoryWritten(int id)
{
    historyId_ = id;
    written_ = true;
    if (finishSeen_ && !ended_)
        conclude();
}

void Sender::conclude()
{
    ended_ = true;
    if (written_ && historyId_ < 0) {
        emit error(failure_.isEmpty() ? tr("error writing transfer information") : failure_);
    } else {
        if (card_ && historyId_ >= 0)
            card_->flushReceivedKey();
        if (historyId_ >= 0 && type_ == TransTaskType::SEND_UPLOAD) {
            if (SharePane* shares = SharePane::instance())
                shares->addHistory(historyId_);
        }
        if (historyId_ >= 0 && type_ != TransTaskType::SEND_UPLOAD && !peerDevId_.isEmpty()) {
            if (Rooms* slave = Rooms::existing())
                slave->addDevHistory(peerDevId_, historyId_);
        }
        DesktopNotifier::instance()->transferEnded(historyId_, false);
        if (failure_.isEmpty())
            emit endTrans();
        else
            emit error(failure_);
    }
    done();
}

void Sender::userCancel(bool force)
{
    if (!force && card_) {
        const bool yes = card_->askToCancel();
        // The question took the focus from the pop-up a share's card is in.
        if (type_ == TransTaskType::SEND_UPLOAD && SharePane::existing())
            SharePane::existing()->restoreFocusState();
        if (!yes)
            return;
    }
    cancel();
}

void Sender::cancel()
{
    if (cancelled_)
        return;
    cancelled_ = true;
    group_.setSelfCancel(true);
    if (task_)
        task_->cancel();
    if (card_)
        card_->sendCancel(true);
}

void Sender::removeCard()
{
    if (card_)
        card_->remove();
    card_ = nullptr;
}

void Sender::done()
{
    removeCard();
    deleteLater();
}

TransTaskItem* Sender::card() const { return card_; }
