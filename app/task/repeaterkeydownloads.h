#pragma once

#include "task/repeaterbase.h"

// Relays the download count only; the base signals reach nobody.
class RepeaterKeyDownloads : public RepeaterBase {
    Q_OBJECT
public:
    explicit RepeaterKeyDownloads(QObject* receiver) : RepeaterBase(receiver) {}
    RepeaterBase* clone() const override { return new RepeaterKeyDownloads(receiver()); }
    // Only the count: the finish and errors stay with the task.
    void relayTo(QObject* context, TaskListener* listener) override
    {
        relay(context, listener, &RepeaterKeyDownloads::sendSigDownloadCount, &TaskListener::recvSigDownloadCount);
    }
    void sendDownloadCount(int count) { emit sendSigDownloadCount(count); }

signals:
    void sendSigDownloadCount(int count);
};
