#pragma once

#include "task/repeaterbase.h"

// Relays the push result only; the base signals reach nobody.
class RepeaterPushKey : public RepeaterBase {
    Q_OBJECT
public:
    explicit RepeaterPushKey(QObject* receiver) : RepeaterBase(receiver) {}
    RepeaterBase* clone() const override { return new RepeaterPushKey(receiver()); }
    // Only the result: the finish and errors stay with the task.
    void relayTo(QObject* context, TaskListener* listener) override
    {
        relay(context, listener, &RepeaterPushKey::sendSigResult, &TaskListener::recvSigResult);
    }
    void sendResult(int result) { emit sendSigResult(result); }

signals:
    void sendSigResult(const int& result);
};
