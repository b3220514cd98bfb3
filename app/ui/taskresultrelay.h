#pragma once

#include <QObject>
#include "task/tasklistener.h"

#include "task/retryafter.h"

// Receives the result of one task for a screen: the finish code, and the last error reported
// before it. Can also be waited for in a local event loop, bounded in time.
class TaskResultRelay : public QObject, public TaskListener {
    Q_OBJECT
public:
    explicit TaskResultRelay(QObject* parent = nullptr) : QObject(parent) {}

    // Runs a local event loop until the finish arrives or the time is up; the finish code, or 0
    // on timeout.
    int waitFinished(int timeoutMs);
    int finishCode() const { return finishCode_; }
    int lastError() const { return lastError_; }
    // What the service said about trying again, when it refused.
    RetryAfter retryAfter() const { return retryAfter_; }

public slots:
    void recvSigFinish(const int& code) override;
    void recvSigError(const int& code) override;
    void recvSigRetryAfter(const RetryAfter& wait) override { retryAfter_ = wait; }

signals:
    void finished(int code, int lastError);

private:
    int finishCode_ = 0;
    int lastError_ = 0;
    RetryAfter retryAfter_;
};
