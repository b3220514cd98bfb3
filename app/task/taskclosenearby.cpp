/*
 * Wraps the engine's close-nearby task; start takes nothing from the record and connects the
 * repeater before launching.
 */
#include "task/taskclosenearby.h"

#include "ostrel/CloseNearbyTask.h"
#include "task/engine.h"
#include "task/repeaterclosenearby.h"

TaskCloseNearby::TaskCloseNearby(const ParamCloseNearby& param, QObject* receiver)
    : TaskBase(param, receiver, new RepeaterCloseNearby(receiver))
{
}

void TaskCloseNearby::start()
{
    getRepeater()->connect();
    launch(engine().newCloseNearby(), &option_);
}
