#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include "task/recptkeyinfo.h"
#include "task/tasklistener.h"

class QTimer;
class RoomSink;
class TaskBase;

// Keeps one push-listener task alive while the main window lives: a check every minute starts
// a new one when none runs, and after a failed run a number of checks is skipped (3, 6, then 9
// for every further failure). Pushed keys become notifications (or resume a transfer still in
// the history); a peer that finished receiving our key marks the sent entry received.
// GUI thread only.
class RecptKeyListener : public QObject, public TaskListener {
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 60000;
    static constexpr int kFirstSkipAmount = 3;

    static RecptKeyListener* instance();
    static void cleanUp();

    // One check at once, then one every intervalMs.
    void init(int intervalMs = kCheckIntervalMs);
    // Cancels the running listener task and waits for it (as long as the engine's cancel takes).
    void stop();

    // Not owned; null shows nothing.
    void setRoomSink(RoomSink* sink) { sink_ = sink; }
    int skipCount() const { return skipCount_; }
    int skipAmount() const { return skipAmount_; }
    TaskBase* currentTask() const { return task_; }
    bool isTimerActive() const;

    ~RecptKeyListener() override;

public slots:
    void checkAndRun();
    void recvSigRecvKey(const QString& key) override;
    void recvSigRecvDoneKey(const QString& key, const QString& peerDevId) override;
    void recvSigFinish(const int& code) override;
    void recvSigError(const int& code) override;
    void recvSigRecptKeyInfo(const RecptKeyInfo& info) override;

signals:
    // A pushed key that belongs to a transfer still in the history: its resume bar takes it.
    void sendSigResume(const QString& key, const QString& peerDevId, const QString& comment, const QDateTime& expTime);
    // The peer finished receiving this key.
    void sendSigRecvDoneKey(const QString& key);

private:
    RecptKeyListener() = default;
    void resetSkipCountAndAmount();
    void updateShareLinkDev(const QString& devId, const QString& key);
    void notify(const RecptKeyInfo& info, const QDateTime& now);

    TaskBase* task_ = nullptr;
    QTimer* timer_ = nullptr;
    int skipCount_ = 0;
    int skipAmount_ = kFirstSkipAmount;
    RoomSink* sink_ = nullptr;
    static RecptKeyListener* instance_;
};
