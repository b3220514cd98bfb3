/*
 * Wraps the engine's sign-up task. start passes the record's user id and password as narrow
 * strings and an empty wide string as the third argument.
 */
#include "task/taskreguser.h"

#include <string>

#include "ostrel/RegisterUserTask.h"
#include "task/engine.h"
#include "task/repeaterreguser.h"

TaskRegUser::TaskRegUser(const ParamRegUser& param, QObject* receiver)
    : TaskBase(param, receiver, new RepeaterRegUser(receiver))
{
}

void TaskRegUser::start()
{
    getRepeater()->connect();
    const auto& param = static_cast<const ParamRegUser&>(*getParam());
    launch(engine().newRegisterUser(param.getUserID().toStdString(), param.getPassword().toStdString(), std::wstring()),
           &option_);
}
