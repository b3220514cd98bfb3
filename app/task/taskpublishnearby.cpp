/*
 * Wraps the engine's publish-nearby task. After a successful finish, it keeps the timeout the task
 * reports instead of sending it through the repeater.
 */
#include "task/taskpublishnearby.h"

#include "ostrel/PublishNearbyTask.h"
#include "task/engine.h"
#include "task/repeaterpublishnearby.h"
#include "task/taskvalue.h"

TaskPublishNearby::TaskPublishNearby(const ParamPublishNearby& param, QObject* receiver)
    : TaskBase(param, receiver, new RepeaterPublishNearby(receiver))
{
}

void TaskPublishNearby::start()
{
    getRepeater()->connect();
    launch(engine().newPublishNearby(), &option_);
}

void TaskPublishNearby::callback(int state, int detail, const void* data)
{
    TaskBase::callback(state, detail, data);
    int timeOut = 0;
    // timeOut_ keeps its previous value unless the finish succeeds and the read works. It is
    // stored atomically because the callback runs on the task's event thread.
    if (isSuccess(state, detail) && readTaskValue(getOstrelTask(), Ostrel::PublishNearbyTask::VALUE_TIMEOUT, timeOut))
        timeOut_.store(timeOut);
}
