/*
 * Wraps the engine's delete-key task. start passes the record's key to the engine as a wide
 * string, after connecting the repeater.
 */
#include "task/taskdelkey.h"

#include "ostrel/DeleteKeyTask.h"
#include "task/engine.h"
#include "task/repeaterdelkey.h"

TaskDelKey::TaskDelKey(const ParamDelKey& param, QObject* receiver)
    : TaskBase(param, receiver, new RepeaterDelKey(receiver))
{
}

void TaskDelKey::start()
{
    getRepeater()->connect();
    const auto& param = static_cast<const ParamDelKey&>(*getParam());
    launch(engine().newDeleteKey(param.getKey().toStdWString()), &option_);
}
