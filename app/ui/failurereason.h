#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include "task/retryafter.h"

// Says in words why a transfer or an account request failed, from the engine's error code. The
// codes are per task class (the code of an unknown key for a receive is that of a key nobody took
// for a send, task/taskdetail.h), so the side of the transfer is part of the question.
class FailureReason {
    Q_DECLARE_TR_FUNCTIONS(FailureReason)
public:
    enum Side { Receiving, Sending };

    // The cause of a failed transfer; empty when the code names none. `retry` is what the service
    // said about trying again when it refused (too many attempts, or busy).
    static QString transfer(int code, Side side, const QString& key = QString(),
                            const QDateTime& keyExpiry = QDateTime(), const RetryAfter& retry = RetryAfter());
    // The cause shared by every request to the service (unreachable, refused, too many tries).
    static QString service(int code, const RetryAfter& retry = RetryAfter());
    // "2 minutes": a wait in the unit a person would use, never shorter than the wait itself.
    static QString waitText(const RetryAfter& retry);
    // A transfer that ended without an error of its own: the other side stopped it.
    static QString stoppedByPeer(Side side);
};
