/*
 * Adds two signals to the base relay: a key as it arrives, and a key once done, the latter
 * together with the sending device's id.
 */
#pragma once

#include <QString>

#include "task/repeaterbase.h"

// Relays the base signals and every key pushed to this device.
class RepeaterRecptKey : public RepeaterBase {
    Q_OBJECT
public:
    explicit RepeaterRecptKey(QObject* receiver) : RepeaterBase(receiver) {}
    RepeaterBase* clone() const override { return new RepeaterRecptKey(receiver()); }
    void relayTo(QObject* context, TaskListener* listener) override
    {
        // Base first, so the finish, error and retry-after still reach the listener alongside the
        // key signals.
        RepeaterBase::relayTo(context, listener);
        relay(context, listener, &RepeaterRecptKey::sendSigRecvKey, &TaskListener::recvSigRecvKey);
        relay(context, listener, &RepeaterRecptKey::sendSigRecvDoneKey, &TaskListener::recvSigRecvDoneKey);
    }
    void sendRecvKey(const QString& key) { emit sendSigRecvKey(key); }
    void sendRecvDoneKey(const QString& key, const QString& peerDeviceId)
    {
        emit sendSigRecvDoneKey(key, peerDeviceId);
    }

signals:
    void sendSigRecvKey(const QString& key);
    void sendSigRecvDoneKey(const QString& key, const QString& peerDeviceId);
};
