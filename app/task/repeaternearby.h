#pragma once

#include "task/devinfonearbylist.h"
#include "task/repeaterbase.h"

// Relays the device list only; the base signals reach nobody.
class RepeaterNearby : public RepeaterBase {
    Q_OBJECT
public:
    explicit RepeaterNearby(QObject* receiver) : RepeaterBase(receiver) {}
    RepeaterBase* clone() const override { return new RepeaterNearby(receiver()); }
    // Only the list: the finish and errors stay with the task.
    void relayTo(QObject* context, TaskListener* listener) override
    {
        relay(context, listener, &RepeaterNearby::sendSigDevInfoList,
              qOverload<const DevInfoNearbyList&>(&TaskListener::recvSigDevInfoList));
    }
    void sendDevInfoList(const DevInfoNearbyList& list) { emit sendSigDevInfoList(list); }

signals:
    void sendSigDevInfoList(const DevInfoNearbyList& list);
};
