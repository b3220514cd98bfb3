#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include "task/retryafter.h"
#include "task/transfilestatelist.h"
#include "task/transinfogroup.h"
#include "task/transtasktype.h"

#include "task/taskbase.h"

class TransTaskItem;

// Owns one receive task from its start to its finish, and a partner key's second run through
// the link-sharing download. Tells the window what happens and feeds the live card in the
// sending device's room; the history entry is written by the task's own recorder, and the card
// gives way to the history card once its id is known.
class Receiver : public QObject {
    Q_OBJECT
public:
    Receiver(const QString& key, const QString& comment, QObject* parent);

    void setDevID(const QString& id) { fallbackDevId_ = id; }
    void setMainThumb(const QByteArray& thumb) { fallbackThumb_ = thumb; }
    void setTransStateList(const TransFileStateList& list) { fallbackList_ = list; }
    // The key's end when the caller knows it (a pushed or resumed key), so that a key gone by
    // then is reported as expired rather than unknown.
    void setKeyExpiry(const QDateTime& expiry) { fallbackExpiry_ = expiry; }
    void setSigRecver(const QObject& recver);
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
    void recvSigKeyInfo(const QString& key, const QDateTime& expiry);
    void recvSigTaskType(const TransTaskType& type);
    void recvSigFileStateList(const TransFileStateList& list);
    void recvSigFileState(const TransFileState& state);
    void recvSigPeerDevID(const QString& id);
    void recvSigDirectEncrypted(bool encrypted);
    void recvSigError(const int& code);
    void recvSigRetryAfter(const RetryAfter& wait) { retryAfter_ = wait; }
    void recvSigFinish(const int& state);
    void recvSigHistoryWritten(int id);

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
