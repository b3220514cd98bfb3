/*
 * Runs engine tasks for a receiver and turns their callbacks into repeater signals. launch gives a
 * task the token and options, routes its callback to deliver, makes it current and starts it. A
 * task it replaces goes to retired_ and is released only in the destructor. deliver logs each
 * event and sends a retry-after ahead of a refusal's error; callback then maps the state to
 * finish, error, saved device credentials or a proxy prompt. Those last two are signals connected
 * to this object's own slots, so they run on the thread this object lives on.
 */
#include "task/taskbase.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include <QMetaType>

#include "core/globalconfig.h"
#include "core/log.h"
#include "core/singleappinstance.h"
#include "ostrel/AuthBaseTask.h"
#include "ostrel/AuthTokenValue.h"
#include "task/authtoken.h"
#include "task/devinfomylist.h"
#include "task/devinfonearbylist.h"
#include "task/devinfoquerylist.h"
#include "task/engine.h"
#include "task/enginelibrary.h"
#include "task/parambase.h"
#include "task/recptkeyinfo.h"
#include "task/repeaterbase.h"
#include "task/retryafter.h"

TaskBase::ProxyAuthHandler TaskBase::proxyAuthHandler_;

namespace {
// Demangles the task's dynamic type for the log, falling back to the mangled name when demangling
// fails; the unique_ptr frees the demangler's buffer.
QString typeName(const Ostrel::BaseTask& task)
{
    const char* mangled = typeid(task).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && plain ? plain.get() : mangled);
}

// Order matters: cancel a running task, wait for it to stop, and only then delete it, so it is
// never deleted while running.
void release(Ostrel::BaseTask* task)
{
    if (!task)
        return;
    if (task->isRunning())
        task->cancel();
    task->wait();
    delete task;
}
}  // namespace

void TaskBase::registerMetaTypes()
{
    // Runs once per process, however many tasks are built.
    static const bool done = [] {
        qRegisterMetaType<DevInfoMyList>("DevInfoMyList");
        qRegisterMetaType<DevInfoNearbyList>("DevInfoNearbyList");
        qRegisterMetaType<DevInfoQueryList>("DevInfoQueryList");
        qRegisterMetaType<RecptKeyInfo>("RecptKeyInfo");
        qRegisterMetaType<RetryAfter>("RetryAfter");
        return true;
    }();
    (void)done;
}

// The parameters are cloned, so this object owns its copy; it also takes the repeater, and the
// destructor deletes both.
TaskBase::TaskBase(const ParamBase& param, QObject* receiver, RepeaterBase* repeater)
    : QObject(nullptr), param_(param.clone()), repeater_(repeater)
{
    registerMetaTypes();
    connect(this, &TaskBase::signalProxyAuth, this, &TaskBase::slotProxyAuth);
    connect(this, &TaskBase::signalDeviceCredentials, this, &TaskBase::slotSaveDeviceCredentials);
}

TaskBase::~TaskBase()
{
    // The current task first, then each retired one, each stopped before deletion.
    release(task_.exchange(nullptr));
    for (Ostrel::BaseTask* task : retired_)
        release(task);
    delete repeater_;
    delete param_;
}

// Token and options are set before the callback and before start, so the task has them from its
// first step.
void TaskBase::launch(Ostrel::BaseTask* task, Ostrel::BaseTask::Option* option)
{
    task->setAuthTokenValue(AuthToken::instance()->getToken());
    task->setOptionValues(option);
    engine().setCallback(*task,
                         [this, task](int state, int detail, const void* data) { deliver(task, state, detail, data); });
    // The earlier task is not stopped here; it is kept until the destructor.
    if (Ostrel::BaseTask* earlier = task_.exchange(task))
        retired_.push_back(earlier);
    task->start();
}

Engine& TaskBase::engine() { return EngineLibrary::engine(); }

void TaskBase::deliver(Ostrel::BaseTask* task, int state, int detail, const void* data)
{
    Log::getLog(Log::Both) << typeName(*task) << " " << QString::fromStdString(task->stateToString(state)) << ":"
                           << QString::fromStdString(task->stateToString(detail)) << "\n";
    // The engine notes the service's Retry-After before it posts the refusal (429, or a busy 503
    // among the network errors), so it is there now.
    const bool refusal =
        detail == Ostrel::BaseTask::ERROR_TOO_MANY_REQUESTS || detail == Ostrel::BaseTask::ERROR_SERVER_NETWORK;
    // Example: a 429 whose Retry-After is 120 sends RetryAfter(120 s) and then the error; with no
    // header the value is 0, and only the error goes.
    if (state == Ostrel::BaseTask::STATE_ERROR && refusal && task->retryAfterSeconds() > 0)
        repeater_->sendRetryAfter(RetryAfter(std::chrono::seconds(task->retryAfterSeconds())));
    callback(state, detail, data);
}

void TaskBase::callback(int state, int detail, const void* data)
{
    switch (state) {
    case Ostrel::AuthBaseTask::STATE_PREPARING:
        if (detail == Ostrel::AuthBaseTask::PREPARING_UPDATED_DEVICE_ID) {
            // The issuing task holds the record's lock while it posts this event, so the values are
            // read without it; they are saved on the GUI thread, which owns the settings.
            const Ostrel::AuthTokenValue* token = AuthToken::instance()->getToken();
            emit signalDeviceCredentials(QString::fromStdString(token->deviceId),
                                         QString::fromStdString(token->devicePassword));
        }
        break;
    case Ostrel::BaseTask::STATE_ERROR:
        // The error still reaches the receiver after the prompt signal.
        if (detail == Ostrel::BaseTask::ERROR_PROXY_AUTHENTICATION)
            emit signalProxyAuth();
        repeater_->sendError(detail);
        break;
    case Ostrel::BaseTask::STATE_FINISHED: repeater_->sendFinish(detail); break;
    default: break;
    }
}

void TaskBase::cancel()
{
    // cancel, wait and isRunning act only on the current task, not on retired ones.
    if (Ostrel::BaseTask* task = task_.load())
        task->cancel();
}

void TaskBase::wait()
{
    if (Ostrel::BaseTask* task = task_.load())
        task->wait();
}

bool TaskBase::isRunning()
{
    Ostrel::BaseTask* task = task_.load();
    return task && task->isRunning();
}

void TaskBase::slotSaveDeviceCredentials(const QString& deviceId, const QString& devicePassword)
{
    AuthToken::instance()->saveDeviceCredentials(deviceId, devicePassword);
}

void TaskBase::setProxyAuthHandler(ProxyAuthHandler handler) { proxyAuthHandler_ = std::move(handler); }

void TaskBase::slotProxyAuth()
{
    // A process-wide handler, shared by all tasks; without one, the missing credentials end the
    // application.
    if (proxyAuthHandler_) {
        proxyAuthHandler_(this);
        return;
    }
    Log::getLog(Log::Both) << "TaskBase: proxy credentials needed but nobody can ask for them\n";
    slotProxyAuthRejected();
}

// Accepted credentials lead to start being called again; rejected ones lead to a request that the
// application quit.
void TaskBase::slotProxyAuthAccepted() { start(); }

void TaskBase::slotProxyAuthRejected() { SingleAppInstance::requestQuit(); }
