#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include "task/retryafter.h"
#include "task/transfilestatelist.h"
#include "task/transinfogroup.h"
#include "task/transtasktype.h"

#include "task/taskbase.h"
#include "task/tasklistener.h"

class TransTaskItem;

// Owns one send task from its start to its finish and tells the window that started it what
// happens: the key, the transfer beginning, the end, or an error to show. While bytes move it
// feeds the live card in the peer's room; the history entry is written by the task's own
// recorder, and once the sender learns its id the card gives way to the history card.
class Sender : public QObject, public TaskListener {
    Q_OBJECT
public:
    Sender(const TransFileStateList& list, int mode, const QString& key, QObject* parent);

    void setPeerDevID(const QString& id) { peerDevId_ = id; }
    void setComment(const QString& comment) { comment_ = comment; }
    // Tells the window that started the send what happens: its recvKey(key, link), beginTrans(),
    // endTrans() and error(text).
    template <class Window>
    void setSigRecver(Window* window)
    {
        connect(this, &Sender::sendKey, window, &Window::recvKey);
        connect(this, &Sender::beginTrans, window, &Window::beginTrans);
        connect(this, &Sender::endTrans, window, &Window::endTrans);
        connect(this, &Sender::error, window, &Window::error);
    }
    void run();
    void cancel();
    // The key's end as the service gave it; invalid until the key is known.
    QDateTime keyExpiry() const { return group_.isExpTime() ? group_.getExpTime() : QDateTime(); }
    bool isCancelled() const { return cancelled_; }
    int mode() const { return mode_; }
    QString key() const { return group_.getKey(); }
    QString peerDevID() const { return peerDevId_; }
    TaskBase* task() const { return task_; }
    int historyID() const { return historyId_; }
    TransTaskItem* card() const;

signals:
    void sendKey(const QString& key, const QString& link);
    void beginTrans();
    void endTrans();
    void error(const QString& text);

public slots:
    void userCancel(bool force);
    void recvSigKeyInfo(const QString& key, const QString& link, const QDateTime& expiry) override;
    void recvSigTaskType(const TransTaskType& type) override;
    void recvSigFileStateList(const TransFileStateList& list) override;
    void recvSigFileState(const TransFileState& state) override;
    void recvSigPeerDevID(const QString& id) override;
    void recvSigDirectEncrypted(bool encrypted) override;
    void recvSigError(const int& code) override;
    void recvSigRetryAfter(const RetryAfter& wait) override { retryAfter_ = wait; }
    void recvSigFinish(const int& state) override;
    void recvSigResult(const int&) override {}
    void recvSigHistoryWritten(int id) override;

private:
    void pushKey();
    void conclude();
    void done();
    void removeCard();

    TransFileStateList list_;
    int mode_;
    QString startKey_;
    QString peerDevId_;
    QString comment_;
    TransInfoGroup group_;
    QPointer<TaskBase> task_;
    QPointer<TransTaskItem> card_;
    TransTaskType::Type type_ = TransTaskType::UNKNOWN;
    bool began_ = false;
    bool cancelled_ = false;
    bool ended_ = false;
    bool finishSeen_ = false;
    bool written_ = false;
    int errorState_ = 0;
    RetryAfter retryAfter_;
    QString failure_;
    int historyId_ = -1;
};
