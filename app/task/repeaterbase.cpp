/*
 * Connects a repeater to its receiver once, through the overridable relayTo.
 */
#include "task/repeaterbase.h"

void RepeaterBase::connect()
{
    if (connected_ || !receiver_)
        return;
    // Set before the cast, so a non-listener receiver is warned about only once.
    connected_ = true;
    auto* listener = dynamic_cast<TaskListener*>(receiver_);
    if (!listener) {
        qWarning("RepeaterBase: %s is no TaskListener and hears nothing of its task",
                 receiver_->metaObject()->className());
        return;
    }
    // The receiver is also the context, so the connections end when it is destroyed.
    relayTo(receiver_, listener);
}

void RepeaterBase::relayTo(QObject* context, TaskListener* listener)
{
    relay(context, listener, &RepeaterBase::sendSigFinish, &TaskListener::recvSigFinish);
    relay(context, listener, &RepeaterBase::sendSigError, &TaskListener::recvSigError);
    relay(context, listener, &RepeaterBase::sendSigRetryAfter, &TaskListener::recvSigRetryAfter);
}
