#pragma once

#include "task/recptkeyinfo.h"
#include "task/repeaterbase.h"

// Relays the key details only; the base signals reach nobody.
class RepeaterQueryKey : public RepeaterBase {
    Q_OBJECT
public:
    explicit RepeaterQueryKey(QObject* receiver) : RepeaterBase(receiver) {}
    RepeaterBase* clone() const override { return new RepeaterQueryKey(receiver()); }
    // Only what the key holds: the finish and errors stay with the task.
    void relayTo(QObject* context, TaskListener* listener) override
    {
        relay(context, listener, &RepeaterQueryKey::sendSigRecptKeyInfo, &TaskListener::recvSigRecptKeyInfo);
    }
    void sendRecptKeyInfo(const RecptKeyInfo& info) { emit sendSigRecptKeyInfo(info); }

signals:
    void sendSigRecptKeyInfo(const RecptKeyInfo& info);
};
