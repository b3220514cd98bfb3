#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include "task/tasklistener.h"
#include "task/transfilestatelist.h"
#include "task/transinfogroup.h"
#include "task/transtasktype.h"

class ParamBase;
class RepeaterBase;

// Follows one send or receive through its repeater's signals (queued to the GUI thread, like any
// listener's) and writes the history entry once the transfer finishes, whoever listens to it.
// Lives on the GUI thread, which owns the database.
class TransferHistoryRecorder : public QObject, public TaskListener {
    Q_OBJECT
public:
    TransferHistoryRecorder(const ParamBase& param, RepeaterBase* repeater, QObject* parent);

    // What the controller knows beyond the engine: the device a key was pushed to, the comment
    // sent with it, the main thumbnail. Taken when given before the transfer finishes.
    void setPeerDevID(const QString& id) { group_.setPeerDevID(id); }
    void setComment(const QString& comment) { group_.setComment(comment); }
    void setMainThumb(const QByteArray& thumb) { group_.setMainThumb(thumb); }
    void setSelfCancel(bool on) { group_.setSelfCancel(on); }

    const TransInfoGroup& getGroup() const { return group_; }
    // The stored entry's id once written; -1 before or when the write failed.
    int getHistoryID() const { return historyId_; }
    bool isWritten() const { return written_; }

signals:
    // After the finished transfer was handed to the history (id -1: not stored).
    void historyWritten(int id);

public slots:
    void recvSigTaskType(const TransTaskType& type) override;
    void recvSigKeyInfo(const QString& key, const QString& link, const QDateTime& expiry) override;
    void recvSigKeyInfo(const QString& key, const QDateTime& expiry) override;
    void recvSigPeerDevID(const QString& id) override;
    void recvSigFileStateList(const TransFileStateList& list) override;
    void recvSigFileState(const TransFileState& state) override;
    void recvSigDirectEncrypted(bool encrypted) override;
    void recvSigError(const int& code) override;
    void recvSigFinish(const int& detail) override;

private:
    TransInfoGroup group_;
    TransFileStateList files_;
    bool hasFiles_ = false;
    TransferRoute route_;
    int historyId_ = -1;
    bool written_ = false;
};
