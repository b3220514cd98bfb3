#pragma once

#include "task/devinfoquerylist.h"
#include "task/repeaterbase.h"

// Relays the device list only; the base signals reach nobody.
class RepeaterQueryFriend : public RepeaterBase {
    Q_OBJECT
public:
    explicit RepeaterQueryFriend(QObject* receiver) : RepeaterBase(receiver) {}
    RepeaterBase* clone() const override { return new RepeaterQueryFriend(receiver()); }
    // Only the list: the finish and errors stay with the task.
    void relayTo(QObject* context, TaskListener* listener) override
    {
        relay(context, listener, &RepeaterQueryFriend::sendSigDevInfoList,
              qOverload<const DevInfoQueryList&>(&TaskListener::recvSigDevInfoList));
    }
    void sendDevInfoList(const DevInfoQueryList& list) { emit sendSigDevInfoList(list); }

signals:
    void sendSigDevInfoList(const DevInfoQueryList& list);
};
