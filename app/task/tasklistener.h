#pragma once

#include <QDateTime>
#include <QString>

class DevInfoMyList;
class DevInfoNearbyList;
class DevInfoQueryList;
class RecptKeyInfo;
class RetryAfter;
class TransFileState;
class TransFileStateList;
class TransTaskType;

// What a task tells whoever asked for it (the receiver handed to TaskManager::runTask). Each
// repeater calls the methods of its own signals, queued on the receiver's thread; a receiver
// overrides those it wants to hear, so a renamed method fails to compile instead of going
// quiet. The receiver is also a QObject: its lifetime ends the calls.
class TaskListener {
public:
    virtual ~TaskListener() = default;

    // Every task: the end, and an error before it.
    virtual void recvSigFinish(const int& detail) {}
    virtual void recvSigError(const int& detail) {}
    // A refusal's word on when to try again (comes before the error it goes with).
    virtual void recvSigRetryAfter(const RetryAfter& wait) {}

    // Transfers: the kind, the key, the files and each file's state, the other device, and
    // whether the direct route is encrypted.
    virtual void recvSigTaskType(const TransTaskType& type) {}
    // A send's key with its web link and end.
    virtual void recvSigKeyInfo(const QString& key, const QString& link, const QDateTime& expiry) {}
    // A receive's key and its end.
    virtual void recvSigKeyInfo(const QString& key, const QDateTime& expiry) {}
    virtual void recvSigFileStateList(const TransFileStateList& list) {}
    virtual void recvSigFileState(const TransFileState& state) {}
    virtual void recvSigPeerDevID(const QString& id) {}
    virtual void recvSigDirectEncrypted(bool encrypted) {}
    // The transfer's history entry was written (its id; -1 when it could not be).
    virtual void recvSigHistoryWritten(int id) {}

    // Device lists: the account's devices, the nearby ones, the details of asked-for ones.
    virtual void recvSigDevInfoList(const DevInfoMyList& list) {}
    virtual void recvSigDevInfoList(const DevInfoNearbyList& list) {}
    virtual void recvSigDevInfoList(const DevInfoQueryList& list) {}

    // Pushed keys: one arrived, one was taken, what a key holds, and a push's result.
    virtual void recvSigRecvKey(const QString& key) {}
    virtual void recvSigRecvDoneKey(const QString& key, const QString& peerDeviceId) {}
    virtual void recvSigRecptKeyInfo(const RecptKeyInfo& info) {}
    virtual void recvSigResult(const int& result) {}
    // How often a shared link's files were downloaded.
    virtual void recvSigDownloadCount(int count) {}
};
