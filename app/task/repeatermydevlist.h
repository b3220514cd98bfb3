#pragma once

#include "task/devinfomylist.h"
#include "task/repeaterbase.h"

// Relays the device list only; the base signals reach nobody.
class RepeaterMyDevList : public RepeaterBase {
    Q_OBJECT
public:
    explicit RepeaterMyDevList(QObject* receiver) : RepeaterBase(receiver) {}
    RepeaterBase* clone() const override { return new RepeaterMyDevList(receiver()); }
    // Only the list: the finish and errors stay with the task.
    void relayTo(QObject* context, TaskListener* listener) override
    {
        relay(context, listener, &RepeaterMyDevList::sendSigDevInfoList,
              qOverload<const DevInfoMyList&>(&TaskListener::recvSigDevInfoList));
    }
    void sendDevInfoList(const DevInfoMyList& list) { emit sendSigDevInfoList(list); }

signals:
    void sendSigDevInfoList(const DevInfoMyList& list);
};
