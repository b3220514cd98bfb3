/*
 * Stores the last error and the finish code as the task reports them; finished carries both, and
 * waitFinished returns a nonzero code already held without entering a loop.
 */
#include "ui/taskresultrelay.h"

#include <QEventLoop>
#include <QTimer>

int TaskResultRelay::waitFinished(int timeoutMs)
{
    if (finishCode_ != 0)
        return finishCode_;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &TaskResultRelay::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // The loop keeps handling events, so the finish can arrive while waiting; otherwise the timer
    // ends it.
    loop.exec();
    return finishCode_;
}

void TaskResultRelay::recvSigFinish(const int& code)
{
    finishCode_ = code;
    emit finished(code, lastError_);
}

void TaskResultRelay::recvSigError(const int& code) { lastError_ = code; }
