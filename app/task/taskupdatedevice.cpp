/*
 * Runs the engine's update-device task, which takes no parameters of its own, and reports through
 * its own repeater.
 */
#include "task/taskupdatedevice.h"

#include "ostrel/UpdateDeviceTask.h"
#include "task/engine.h"
#include "task/repeaterupdatedevice.h"

TaskUpdateDevice::TaskUpdateDevice(const ParamUpdateDevice& param, QObject* receiver)
    : TaskBase(param, receiver, new RepeaterUpdateDevice(receiver))
{
}

void TaskUpdateDevice::start()
{
    getRepeater()->connect();
    launch(engine().newUpdateDevice(), &option_);
}
