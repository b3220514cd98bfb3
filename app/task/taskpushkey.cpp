/*
 * Wraps the engine's push-key task, which sends a key with a comment and a thumbnail to one
 * device. After a successful finish, it reads the push result and sends it through the repeater as
 * an int.
 */
#include "task/taskpushkey.h"

#include "ostrel/PushKeyTask.h"
#include "task/engine.h"
#include "task/repeaterpushkey.h"
#include "task/taskvalue.h"

TaskPushKey::TaskPushKey(const ParamPushKey& param, QObject* receiver)
    : TaskBase(param, receiver, new RepeaterPushKey(receiver))
{
}

void TaskPushKey::start()
{
    getRepeater()->connect();
    const auto& param = static_cast<const ParamPushKey&>(*getParam());
    // The key and the comment go to the engine as wide strings; the device id and the thumbnail go
    // as narrow strings.
    launch(engine().newPushKey(param.getKey().toStdWString(), param.getDeviceID().toStdString(),
                               param.getComment().toStdWString(), param.getThumbnail().toStdString()),
           &option_);
}

void TaskPushKey::callback(int state, int detail, const void* data)
{
    TaskBase::callback(state, detail, data);
    Ostrel::PushKeyTask::PushResult result = Ostrel::PushKeyTask::PUSH_NO_ANSWER;
    // The result is sent only when the read works, so the PUSH_NO_ANSWER default never reaches the
    // receiver.
    if (isSuccess(state, detail) && readTaskValue(getOstrelTask(), Ostrel::PushKeyTask::VALUE_PUSH_RESULT, result))
        static_cast<RepeaterPushKey*>(getRepeater())->sendResult(static_cast<int>(result));
}
