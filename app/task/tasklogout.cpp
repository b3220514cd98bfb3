/*
 * Wraps the engine's sign-out task; it takes no data from the record, and the repeater is
 * connected before launch.
 */
#include "task/tasklogout.h"

#include "ostrel/LogoutUserTask.h"
#include "task/engine.h"
#include "task/repeaterlogout.h"

TaskLogOut::TaskLogOut(const ParamLogOut& param, QObject* receiver)
    : TaskBase(param, receiver, new RepeaterLogOut(receiver))
{
}

void TaskLogOut::start()
{
    getRepeater()->connect();
    launch(engine().newLogoutUser(), &option_);
}
