/*
 * Runs the engine task that answers a pushed key, accepted or not, and reports through its own
 * repeater to the receiver.
 */
#include "task/taskreplyrecptkey.h"

#include "ostrel/ReplyPushKeyTask.h"
#include "task/engine.h"
#include "task/repeaterreplyrecptkey.h"

TaskReplyRecptKey::TaskReplyRecptKey(const ParamReplyRecptKey& param, QObject* receiver)
    : TaskBase(param, receiver, new RepeaterReplyRecptKey(receiver))
{
}

void TaskReplyRecptKey::start()
{
    // The repeater is connected before launch, so events the task emits right away already have a
    // path to the receiver.
    getRepeater()->connect();
    const auto& param = static_cast<const ParamReplyRecptKey&>(*getParam());
    launch(engine().newReplyPushKey(param.getKey().toStdWString(), param.isAccepted()), &option_);
}
