/*
 * Wraps the engine's sign-in task. start passes the record's user id and password to the engine as
 * narrow strings.
 */
#include "task/tasklogin.h"

#include "ostrel/LoginUserTask.h"
#include "task/engine.h"
#include "task/repeaterlogin.h"

TaskLogIn::TaskLogIn(const ParamLogIn& param, QObject* receiver)
    : TaskBase(param, receiver, new RepeaterLogIn(receiver))
{
}

void TaskLogIn::start()
{
    getRepeater()->connect();
    const auto& param = static_cast<const ParamLogIn&>(*getParam());
    launch(engine().newLoginUser(param.getUserID().toStdString(), param.getPassword().toStdString()), &option_);
}
