/*
 * Ends the program once its running transfer tasks have stopped. safeClose cancels every running
 * TaskTransfer, then polls every kPollMs until hasWorkingTask finds none. closeMainWindow emits
 * closing, then closes the window, or quits the event loop when no window is set or it is gone.
 */
#include "core/safeappcloser.h"

#include <QCoreApplication>
#include <QTimer>

#include "core/askuser.h"
#include "core/log.h"
#include "task/taskmanager.h"
#include "task/tasktransfer.h"

SafeAppCloser* SafeAppCloser::instance_ = nullptr;

SafeAppCloser* SafeAppCloser::instance()
{
    if (!instance_)
        instance_ = new SafeAppCloser();
    return instance_;
}

void SafeAppCloser::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

bool SafeAppCloser::hasWorkingTask()
{
    // Every transfer of the rooms and the shared links runs as a task of the task manager.
    for (TaskBase* task : TaskManager::instance()->tasks()) {
        // Only TaskTransfer tasks count; tasks of other types never delay closing.
        if (qobject_cast<TaskTransfer*>(task) && task->isRunning())
            return true;
    }
    return false;
}

void SafeAppCloser::cancelWorkingTasks()
{
    for (TaskBase* task : TaskManager::instance()->tasks()) {
        if (qobject_cast<TaskTransfer*>(task) && task->isRunning())
            task->cancel();
    }
}

int SafeAppCloser::askOfWorkingTask()
{
    if (!hasWorkingTask())
        return 0;
    const int answer = AskUser::ask(tr("Are You Sure You Want To Cancel The Transfer?"), AskUser::YesNo);
    // Any answer other than 1 (Yes) counts as No.
    return answer == 1 ? 1 : 2;
}

void SafeAppCloser::safeClose()
{
    // Set first, so isClosed is true during the whole wait.
    closed_ = true;
    if (hasWorkingTask()) {
        Log::getLog(Log::Both) << "SafeAppCloser: cancelling running transfers before closing\n";
        cancelWorkingTasks();
        QTimer::singleShot(kPollMs, this, &SafeAppCloser::waitAllStopAndClose);
        return;
    }
    closeMainWindow();
}

void SafeAppCloser::waitAllStopAndClose()
{
    // There is no second cancel; this only checks again every kPollMs.
    if (hasWorkingTask()) {
        QTimer::singleShot(kPollMs, this, &SafeAppCloser::waitAllStopAndClose);
        return;
    }
    closeMainWindow();
}

void SafeAppCloser::closeMainWindow()
{
    emit closing();
    if (mainWindow_)
        mainWindow_->close();
    else
        QCoreApplication::quit();
}
