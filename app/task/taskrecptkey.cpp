/*
 * Wraps the engine's push-listener task, which keeps sending notifications. Each key-arrival
 * notification is forwarded as the key. Each notification that a peer finished receiving is
 * forwarded as the key together with the peer's device id. Every other event gets only the base
 * handling.
 */
#include "task/taskrecptkey.h"

#include "ostrel/PushListenerTask.h"
#include "task/engine.h"
#include "task/repeaterrecptkey.h"
#include "task/taskvalue.h"

TaskRecptKey::TaskRecptKey(const ParamRecptKey& param, QObject* receiver)
    : TaskBase(param, receiver, new RepeaterRecptKey(receiver))
{
}

void TaskRecptKey::start()
{
    getRepeater()->connect();
    launch(engine().newPushListener(true), &option_);
}

void TaskRecptKey::callback(int state, int detail, const void* data)
{
    TaskBase::callback(state, detail, data);
    // A notification without data is dropped, because both kinds forwarded below read their
    // payload from data.
    if (state != Ostrel::PushListenerTask::STATE_NOTIFICATION || !data)
        return;
    auto* repeater = static_cast<RepeaterRecptKey*>(getRepeater());
    switch (detail) {
    // Both kinds of key arrival carry the key as a std::wstring and are forwarded the same way.
    case Ostrel::PushListenerTask::NOTIFICATION_RECEIVE_KEY:
    case Ostrel::PushListenerTask::NOTIFICATION_RECEIVE_KEY_REALTIME:
        repeater->sendRecvKey(QString::fromStdWString(*static_cast<const std::wstring*>(data)));
        break;
    // For this kind, data points to a ReceivedPeerInfo that holds the key and the peer's device
    // id.
    case Ostrel::PushListenerTask::NOTIFICATION_PEER_RECEIVE_COMPLETEED: {
        const auto* peer = static_cast<const Ostrel::PushListenerTask::ReceivedPeerInfo*>(data);
        repeater->sendRecvDoneKey(QString::fromStdWString(peer->key), QString::fromStdString(peer->peerDeviceId));
        break;
    }
    default: break;
    }
}
