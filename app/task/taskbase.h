#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "ostrel/BaseTask.h"

class Engine;
class ParamBase;
class RepeaterBase;

// Wraps one engine task for the GUI: builds it from a parameter record, logs its events, keeps
// the shared credentials up to date and hands results to a repeater. Engine events arrive on the
// task's event thread and leave it only as signals, which Qt queues to the GUI thread.
class TaskBase : public QObject {
    Q_OBJECT
public:
    // Asks the user for proxy credentials and answers through the task's
    // slotProxyAuthAccepted() or slotProxyAuthRejected(). The user interface installs it at
    // start-up; the question must not block, and one open question serves every receiver.
    using ProxyAuthHandler = std::function<void(TaskBase* task)>;

    // Takes a copy of the record and ownership of the repeater.
    TaskBase(const ParamBase& param, QObject* receiver, RepeaterBase* repeater);
    ~TaskBase() override;

    virtual void start() = 0;
    virtual void callback(int state, int detail, const void* data);

    virtual void cancel();
    // A task whose request should reach the service even as the application quits (a sign-out):
    // the clean-up gives it a moment to end by itself before cancelling it.
    virtual bool finishBeforeExit() const { return false; }
    void wait();
    bool isRunning();
    const ParamBase* getParam() const { return param_; }
    Ostrel::BaseTask* getOstrelTask() const { return task_.load(); }
    RepeaterBase* getRepeater() const { return repeater_; }

    // Without a handler a proxy refusal is answered as declined.
    static void setProxyAuthHandler(ProxyAuthHandler handler);
    // Registers the record types that travel in queued signals.
    static void registerMetaTypes();

signals:
    void signalProxyAuth();
    void signalDeviceCredentials(const QString& deviceId, const QString& devicePassword);

public slots:
    void slotProxyAuth();
    void slotProxyAuthAccepted();
    void slotProxyAuthRejected();

private slots:
    void slotSaveDeviceCredentials(const QString& deviceId, const QString& devicePassword);

protected:
    // Hands the task the shared credentials, the option and this wrapper's callback, and starts it.
    // A task from an earlier start is kept (it may still deliver its last events) until destruction.
    void launch(Ostrel::BaseTask* task, Ostrel::BaseTask::Option* option);
    // The engine the tasks are made by; waits while it is still being loaded.
    static Engine& engine();

private:
    void deliver(Ostrel::BaseTask* task, int state, int detail, const void* data);

    std::atomic<Ostrel::BaseTask*> task_{nullptr};
    std::vector<Ostrel::BaseTask*> retired_;
    ParamBase* param_;
    RepeaterBase* repeater_;

    static ProxyAuthHandler proxyAuthHandler_;
};
