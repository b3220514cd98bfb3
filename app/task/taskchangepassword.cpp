/*
 * Builds the password-change wrapper with its own repeater. start sends the engine's change-user
 * task the record's new password as a narrow string, with an empty wide string as the second
 * argument.
 */
#include "task/taskchangepassword.h"

#include <string>

#include "ostrel/ChangeUserTask.h"
#include "task/engine.h"
#include "task/repeaterchangepassword.h"

TaskChangePassword::TaskChangePassword(const ParamChangePassword& param, QObject* receiver)
    : TaskBase(param, receiver, new RepeaterChangePassword(receiver))
{
}

void TaskChangePassword::start()
{
    getRepeater()->connect();
    const auto& param = static_cast<const ParamChangePassword&>(*getParam());
    launch(engine().newChangeUser(param.getPassword().toStdString(), std::wstring()), &option_);
}
