#pragma once

#include "task/repeaterbase.h"

// Relays the download count only; the base signals reach nobody.
class RepeaterKeyDownloads : public RepeaterBase {
    Q_OBJECT
public:
    explicit RepeaterKeyDownloads(QObject* receiver) : RepeaterBase(receiver) {}
    RepeaterBase* clone() const override { return new RepeaterKeyDownloads(receiver()); }
    void connect() override { relay(SIGNAL(sendSigDownloadCount(int)), SLOT(recvSigDownloadCount(int))); }
    void sendDownloadCount(int count) { emit sendSigDownloadCount(count); }

signals:
    void sendSigDownloadCount(int count);
};
