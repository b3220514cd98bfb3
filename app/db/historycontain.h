#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

#include "db/historykeyinfo.h"
#include "db/historytransfileinfo.h"
#include "task/transferroute.h"
#include "task/transfilestatelist.h"
#include "task/transtasktype.h"

// One history entry. A record built from a finished transfer carries its file-state list; a
// record read from the database carries counts and sizes in its HistoryTransFileInfo and an empty
// list (the files are read on demand). Valid only when read from the database or built with an id.
class HistoryContain {
public:
    enum TransResult : int {
        RESULT_SUCCESS = 0,
        RESULT_FAILED = 1,
        RESULT_PEER_CANCEL = 2,  // cancelled (paused) by the other side
        RESULT_SELF_CANCEL = 3,  // cancelled (paused) on this device
    };

    HistoryContain() : time_(QDateTime::currentDateTime()) {}
    // A finished transfer about to be written; not valid until it has an id.
    HistoryContain(const TransTaskType& type, TransResult result, const TransFileStateList& files,
                   const QDateTime& time, const HistoryKeyInfo& keyInfo)
        : type_(type),
          result_(result),
          files_(files),
          time_(time.isValid() ? time : QDateTime::currentDateTime()),
          keyInfo_(keyInfo)
    {
    }
    // A stored entry.
    HistoryContain(int id, const TransTaskType& type, TransResult result, const HistoryTransFileInfo& fileInfo,
                   const QDateTime& time, const HistoryKeyInfo& keyInfo)
        : id_(id),
          type_(type),
          result_(result),
          fileInfo_(fileInfo),
          time_(time.isValid() ? time : QDateTime::currentDateTime()),
          keyInfo_(keyInfo),
          valid_(true)
    {
    }

    bool isValid() const { return valid_; }
    int getID() const { return id_; }
    const TransTaskType& getTransTaskType() const { return type_; }
    TransResult getResult() const { return result_; }
    const TransFileStateList& getFileStateList() const { return files_; }
    const HistoryTransFileInfo& getTransFileInfo() const { return fileInfo_; }
    const QDateTime& getTime() const { return time_; }
    const HistoryKeyInfo& getKeyInfo() const { return keyInfo_; }

    bool isPeerDev() const { return hasPeerDev_; }
    const QString& getPeerDev() const { return peerDev_; }
    void setPeerDev(const QString& v)
    {
        peerDev_ = v;
        hasPeerDev_ = true;
    }

    bool isComment() const { return hasComment_; }
    const QString& getComment() const { return comment_; }
    // The engine's last error code of a transfer that did not succeed (0: none); the card names it.
    int getErrorCode() const { return errorCode_; }
    void setErrorCode(int v) { errorCode_ = v; }
    // The routes the bytes took and whether the direct one was encrypted; empty when not known.
    const TransferRoute& getRoute() const { return route_; }
    void setRoute(const TransferRoute& v) { route_ = v; }
    void setComment(const QString& v)
    {
        comment_ = v;
        hasComment_ = true;
    }

    bool isReceived() const { return hasReceived_; }
    bool getReceived() const { return received_; }
    void setReceived(bool v)
    {
        received_ = v;
        hasReceived_ = true;
    }

    bool isExpended() const { return hasExpended_; }
    bool getExpended() const { return expended_; }
    void setExpended(bool v)
    {
        expended_ = v;
        hasExpended_ = true;
    }

    bool isRecvPath() const { return hasRecvPath_; }
    const QString& getRecvPath() const { return recvPath_; }
    void setRecvPath(const QString& v)
    {
        recvPath_ = v;
        hasRecvPath_ = true;
    }

    bool isMainThumb() const { return hasMainThumb_; }
    const QByteArray& getMainThumb() const { return mainThumb_; }
    void setMainThumb(const QByteArray& v)
    {
        mainThumb_ = v;
        hasMainThumb_ = true;
    }

private:
    int id_ = -1;
    TransTaskType type_;
    TransResult result_ = RESULT_SUCCESS;
    TransFileStateList files_;
    HistoryTransFileInfo fileInfo_;
    QDateTime time_;
    HistoryKeyInfo keyInfo_;

    QString peerDev_;
    QString comment_;
    bool received_ = false;
    bool expended_ = false;
    QString recvPath_;
    QByteArray mainThumb_;
    int errorCode_ = 0;
    TransferRoute route_;

    bool hasPeerDev_ = false;
    bool hasComment_ = false;
    bool hasReceived_ = false;
    bool hasExpended_ = false;
    bool hasRecvPath_ = false;
    bool hasMainThumb_ = false;
    bool valid_ = false;
};

Q_DECLARE_METATYPE(HistoryContain)
