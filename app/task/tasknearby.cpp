/*
 * Wraps the engine's nearby-search task. When it finishes successfully, the found devices are read
 * from the engine task and sent through the repeater as a DevInfoNearbyList.
 */
#include "task/tasknearby.h"

#include "ostrel/SearchNearbyTask.h"
#include "task/engine.h"
#include "task/repeaternearby.h"
#include "task/devinfonearbylist.h"
#include "task/taskvalue.h"

TaskNearby::TaskNearby(const ParamNearby& param, QObject* receiver)
    : TaskBase(param, receiver, new RepeaterNearby(receiver))
{
}

void TaskNearby::start()
{
    getRepeater()->connect();
    launch(engine().newSearchNearby(false), &option_);
}

void TaskNearby::callback(int state, int detail, const void* data)
{
    // The list goes out before the finish signal.
    std::vector<Ostrel::DeviceInfo> devices;
    // Nothing is sent on failure, on cancel, or when the list cannot be read; the finish is still
    // forwarded by the base handling.
    if (isSuccess(state, detail) &&
        readTaskValue(getOstrelTask(), Ostrel::SearchNearbyTask::VALUE_DEVICE_LIST, devices))
        static_cast<RepeaterNearby*>(getRepeater())->sendDevInfoList(DevInfoNearbyList(devices));
    TaskBase::callback(state, detail, data);
}
