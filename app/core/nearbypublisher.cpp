/*
 * Runs the publish cycle. publish replaces any previous task with a new publish task;
 * recvSigFinish takes the interval a successful task granted and arms a single-shot timer whose
 * timeout publishes again. close stops the timer and sends a close request, waiting at most
 * kCloseWaitMs; cleanUp and setDiscoverable(false) both go through close before deleting the
 * singleton.
 */
#include "core/nearbypublisher.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include "core/globalconfig.h"

#include "ostrel/BaseTask.h"
#include "task/paramclosenearby.h"
#include "task/parampublishnearby.h"
#include "task/repeaterbase.h"
#include "task/taskmanager.h"
#include "task/taskpublishnearby.h"

NearbyPublisher* NearbyPublisher::instance_ = nullptr;

NearbyPublisher* NearbyPublisher::instance()
{
    if (!instance_)
        instance_ = new NearbyPublisher();
    return instance_;
}

void NearbyPublisher::cleanUp()
{
    if (!instance_)
        return;
    instance_->close();
    delete instance_;
    instance_ = nullptr;
}

void NearbyPublisher::setDiscoverable(bool on)
{
    if (on) {
        // instance() creates the publisher when needed, while switching off never creates one just
        // to close it.
        if (!instance()->isRunning())
            instance()->init();
    } else if (instance_ && instance_->isRunning()) {
        cleanUp();
    }
}

NearbyPublisher::NearbyPublisher()
{
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &NearbyPublisher::slotTimer);
}

NearbyPublisher::~NearbyPublisher()
{
    timer_->stop();
    releaseTask();
}

void NearbyPublisher::init() { publish(); }

void NearbyPublisher::releaseTask()
{
    if (!task_)
        return;
    // Cancels, then waits for the task to finish, so that the delete does not free a task that is
    // still running.
    task_->cancel();
    task_->wait();
    delete task_;
    task_ = nullptr;
}

void NearbyPublisher::publish()
{
    releaseTask();
    task_ = static_cast<TaskPublishNearby*>(TaskManager::instance()->createTask(ParamPublishNearby(), this));
    if (!task_)
        return;
    task_->start();
    ++publishCount_;
    running_ = true;
}

void NearbyPublisher::recvSigFinish(const int& code)
{
    // A finish still queued from a task that a newer publish replaced says nothing about now.
    if (!task_ || sender() != task_->getRepeater())
        return;
    if (code == Ostrel::BaseTask::FINISHED_SUCCESS)
        interval_ = task_->getTimeOut();
    if (interval_ > 0)
        timer_->start(static_cast<int>(qMin<qint64>(qint64(interval_) * secondMs_, INT_MAX)));
}

void NearbyPublisher::recvSigError(const int&) {}

void NearbyPublisher::slotTimer() { publish(); }

bool NearbyPublisher::isTimerArmed() const { return timer_->isActive(); }

void NearbyPublisher::close()
{
    timer_->stop();
    // A device the service never registered was never announced.
    if (GlobalConfig::instance()->getDeviceID().isEmpty())
        return;
    TaskBase* task = TaskManager::instance()->runTask(ParamCloseNearby(), this);
    if (!task)
        return;
    // The window waits for this while it closes: an unreachable service must not hold it up
    // through all of the engine's retries.
    QDeadlineTimer deadline(kCloseWaitMs);
    // Polls every 10 ms on the calling thread, so the event loop is blocked for up to 800 ms.
    while (task->isRunning() && !deadline.hasExpired())
        QThread::msleep(10);
    task->cancel();
    task->wait();
}
