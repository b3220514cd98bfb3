#pragma once

#include <QObject>
#include <QPointer>

#include "task/retryafter.h"
#include "task/tasklistener.h"

// Carries a wrapper's results to the receiver. Signals are emitted on the engine task's event
// thread; the connections are automatic, so they arrive queued on the receiver's thread.
class RepeaterBase : public QObject {
    Q_OBJECT
public:
    explicit RepeaterBase(QObject* receiver) : receiver_(receiver) {}
    virtual RepeaterBase* clone() const = 0;
    // Connects the signals to the receiver's TaskListener methods; calling it again adds no second
    // connection. A receiver that is no TaskListener hears nothing, and a warning says so.
    void connect();
    // Connects this repeater's signals to `listener`, called on `context`'s thread while `context`
    // lives: the finish and the error here, more in the repeaters of tasks that tell more.
    virtual void relayTo(QObject* context, TaskListener* listener);

    QObject* receiver() const { return receiver_; }
    void sendFinish(int detail) { emit sendSigFinish(detail); }
    void sendError(int detail) { emit sendSigError(detail); }
    // Comes just before the error it belongs to, when the service said when to try again.
    void sendRetryAfter(const RetryAfter& wait) { emit sendSigRetryAfter(wait); }

signals:
    void sendSigFinish(const int& detail);
    void sendSigError(const int& detail);
    void sendSigRetryAfter(const RetryAfter& wait);

protected:
    // Connects one signal of this repeater to the listener's method of the same arguments.
    template <class Repeater, class... Sent, class... Heard>
    void relay(QObject* context, TaskListener* listener, void (Repeater::*signal)(Sent...),
               void (TaskListener::*heard)(Heard...))
    {
        QObject::connect(static_cast<Repeater*>(this), signal, context,
                         [listener, heard](Sent... args) { (listener->*heard)(args...); });
    }

private:
    QObject* receiver_;
    bool connected_ = false;
};
