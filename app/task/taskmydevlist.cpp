/*
 * Wraps the engine's device-list task for the account's devices. When it finishes successfully,
 * the task reads the device list from the engine task and sends it through its repeater as a
 * DevInfoMyList.
 */
#include "task/taskmydevlist.h"

#include "ostrel/GetDeviceListTask.h"
#include "task/engine.h"
#include "task/repeatermydevlist.h"
#include "task/devinfomylist.h"
#include "task/taskvalue.h"

TaskMyDevList::TaskMyDevList(const ParamMyDevList& param, QObject* receiver)
    : TaskBase(param, receiver, new RepeaterMyDevList(receiver))
{
}

void TaskMyDevList::start()
{
    getRepeater()->connect();
    launch(engine().newGetDeviceList(false), &option_);
}

void TaskMyDevList::callback(int state, int detail, const void* data)
{
    // The list goes out before the finish signal.
    std::vector<Ostrel::DeviceInfo> devices;
    // The list is sent only when the finish is a success and the read returns a list; otherwise
    // only the base handling runs.
    if (isSuccess(state, detail) &&
        readTaskValue(getOstrelTask(), Ostrel::GetDeviceListTask::VALUE_DEVICE_LIST, devices))
        static_cast<RepeaterMyDevList*>(getRepeater())->sendDevInfoList(DevInfoMyList(devices));
    TaskBase::callback(state, detail, data);
}
