/*
 * Runs the engine task that unregisters the user with the given password, and reports through its
 * own repeater.
 */
#include "task/taskunreguser.h"

#include "ostrel/UnregisterUserTask.h"
#include "task/engine.h"
#include "task/repeaterunreguser.h"

TaskUnregUser::TaskUnregUser(const ParamUnregUser& param, QObject* receiver)
    : TaskBase(param, receiver, new RepeaterUnregUser(receiver))
{
}

void TaskUnregUser::start()
{
    getRepeater()->connect();
    const auto& param = static_cast<const ParamUnregUser&>(*getParam());
    // toStdString hands the password to the engine as a UTF-8 std::string.
    launch(engine().newUnregisterUser(param.getPassword().toStdString()), &option_);
}
