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

// Owns one receive task from its start to its finish, and a partner key's second run through
// the link-sharing download. Tells the window what happens and feeds the live card in the
// sending device's room; the history entry is written by the task's own recorder, and the card
// gives way to the history card once its id is known.
class Receiver : public QObject, public TaskListener {
    Q_OBJECT
public:
    Receiver(const QString& key, const QString& comment, QObject* parent);

    void setDevID(const QString& id) { fallbackDevId_ = id; }
    void setMainThumb(const QByteArray& thumb) { fallbackThumb_ = thumb; }
    void setTransStateList(const TransFileStateList& list) { fallbackList_ = list; }
    // The key's end when the caller knows it (a pushed or resumed key), so that a key gone by
    // then is reported as expired rather than unknown.
    void setKeyExpiry(const QDateTime& expiry) { fallbackExpiry_ = expiry; }
    // Tells the window that started the receive what happens: its beginTrans(), endTrans(),
    // error(text) and slotLinkSharing(termsUrl).
    template <class Window>
    void setSigRecver(Window* window)
    {
        connect(this, &Receiver::beginTrans, window, &Window::beginTrans);
        connect(this, &Receiver::endTrans, window, &Window::endTrans);
        connect(this, &Receiver::error, window, &Window::error);
        connect(this, &Receiver::linkSharing, window, &Window::slotLinkSharing);
    }
    void run();
    void runShareLink();
    void cancel();
    QString key() const { return key_; }
    TaskBase* task() const { return task_; }
    int historyID() const { return historyId_; }
    TransTaskItem* card() const;

signals:
    void beginTrans();
    void endTrans();
    void error(const QString& text);
    void linkSharing(const QString& termsUrl);

public slots:
    void userCancel(bool force);
    void recvSigKeyInfo(const QString& key, const QDateTime& expiry) override;
    void recvSigTaskType(const TransTaskType& type) override;
    void recvSigFileStateList(const TransFileStateList& list) override;
    void recvSigFileState(const TransFileState& state) override;
    void recvSigPeerDevID(const QString& id) override;
    void recvSigDirectEncrypted(bool encrypted) override;
    void recvSigError(const int& code) override;
    void recvSigRetryAfter(const RetryAfter& wait) override { retryAfter_ = wait; }
    void recvSigFinish(const int& state) override;
    void recvSigHistoryWritten(int id) override;

private:
    void start(const class ParamBase& param);
    void conclude();
    void reset();
    void removeCard();
    void finishWith(const QString& errorText);
    QString failureText(int finishState) const;

    QString key_;
    QString comment_;
    QPointer<TaskBase> task_;
    QPointer<TransTaskItem> card_;
    TransInfoGroup group_;
    TransTaskType::Type type_ = TransTaskType::UNKNOWN;
    QString peerDevId_;
    QString fallbackDevId_;
    QByteArray fallbackThumb_;
    TransFileStateList fallbackList_;
    QDateTime fallbackExpiry_;
    QString failure_;
    bool hasList_ = false;
    bool began_ = false;
    bool ended_ = false;
    bool selfCancelled_ = false;
    bool finishSeen_ = false;
    bool written_ = false;
    int errorState_ = 0;
    RetryAfter retryAfter_;
    int historyId_ = -1;
};
