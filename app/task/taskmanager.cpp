/*
 * Keeps the one list of task wrappers that are running. runTask picks the wrapper class from the
 * record's dynamic type, starts it and records it; clearTask winds every recorded wrapper down and
 * deletes it. init has to run before the first task, because it gives the engine loader its
 * settings and registers the types that travel in queued signals. The static print and analytics
 * functions are the engine's hooks: they turn its C strings into Qt strings and treat a null
 * pointer as empty.
 */
#include "task/taskmanager.h"

#include <chrono>
#include <thread>
#include <typeinfo>

#include <QLocale>

#include "core/gasender.h"
#include "core/infoprovider.h"
#include "core/log.h"
#include "ostrel/Defaults.h"
#include "task/engine.h"
#include "task/enginelibrary.h"
#include "task/taskchangepassword.h"
#include "task/taskclosenearby.h"
#include "task/taskdelkey.h"
#include "task/taskdownload.h"
#include "task/taskkeydownloads.h"
#include "task/tasklinksharingdownload.h"
#include "task/tasklogin.h"
#include "task/tasklogout.h"
#include "task/taskmydevlist.h"
#include "task/tasknearby.h"
#include "task/taskpublishnearby.h"
#include "task/taskpushkey.h"
#include "task/taskqueryfriend.h"
#include "task/taskquerykey.h"
#include "task/taskrecptkey.h"
#include "task/taskreguser.h"
#include "task/taskreplyrecptkey.h"
#include "task/taskunreguser.h"
#include "task/taskupdatedevice.h"
#include "task/taskupdatedevthumb.h"
#include "task/taskupload.h"

// Created on first use by instance() and destroyed only by cleanUp().
TaskManager* TaskManager::instance_ = nullptr;

TaskManager* TaskManager::instance()
{
    if (!instance_)
        instance_ = new TaskManager();
    return instance_;
}

// Does nothing if no instance was ever created. Otherwise it cancels and deletes every task, then
// clears the pointer so a later instance() call builds a new manager.
void TaskManager::cleanUp()
{
    if (!instance_)
        return;
    instance_->clearTask();
    delete instance_;
    instance_ = nullptr;
}

// The destructor also runs clearTask, so deleting the manager directly still winds the tasks down;
// after cleanUp the list is already empty.
TaskManager::~TaskManager() { clearTask(); }

void TaskManager::init()
{
    // The engine may not be loaded yet (it follows the first paint); it gets these before its
    // first task.
    Engine::Settings settings;
    settings.apiKey = Ostrel::Defaults::kApiKey;
    settings.narrowLog = &TaskManager::printPrimary;
    settings.wideLog = &TaskManager::printSecondry;
    settings.analytics = &TaskManager::callbackGA;
    settings.appName = "Trovanti Desktop V2";
    settings.appVersion = InfoProvider::instance()->getAppVersion().toStdString();
    settings.osVersion = InfoProvider::instance()->getOSVersion().toStdString();
    settings.osLanguage = getLangCode().toStdString();
    // The lambda holds its own copy of settings, so the setup stays valid after init returns.
    EngineLibrary::setSetup([settings](Engine& engine) { engine.configure(settings); });
    TaskBase::registerMetaTypes();
    // The analytics hook runs on engine threads; the sender must already exist on this thread.
    GASender::instance();
}

namespace {
// Builds the wrapper when the record is of type P.
template <typename P, typename T>
TaskBase* make(const ParamBase& param, QObject* receiver)
{
    // dynamic_cast also accepts records derived from P, so a derived record can be taken by an
    // earlier entry in the table.
    const auto* typed = dynamic_cast<const P*>(&param);
    return typed ? new T(*typed, receiver) : nullptr;
}

// Builds the wrapper only for exactly type P, so a record of a derived type is not taken for it.
template <typename P, typename T>
TaskBase* makeExact(const ParamBase& param, QObject* receiver)
{
    return typeid(param) == typeid(P) ? new T(static_cast<const P&>(param), receiver) : nullptr;
}
}  // namespace

TaskBase* TaskManager::createTask(const ParamBase& param, QObject* receiver)
{
    using Factory = TaskBase* (*)(const ParamBase&, QObject*);
    // The first factory that returns non-null wins. Link-sharing is listed ahead of the plain
    // download, and the plain download uses makeExact, so a link-sharing record never builds a
    // TaskDownload.
    static const Factory factories[] = {
        make<ParamLogIn, TaskLogIn>,
        make<ParamLogOut, TaskLogOut>,
        make<ParamRegUser, TaskRegUser>,
        make<ParamUnregUser, TaskUnregUser>,
        make<ParamChangePassword, TaskChangePassword>,
        make<ParamMyDevList, TaskMyDevList>,
        make<ParamUpdateDevice, TaskUpdateDevice>,
        make<ParamUpdateDevThumb, TaskUpdateDevThumb>,
        make<ParamQueryFriend, TaskQueryFriend>,
        make<ParamNearby, TaskNearby>,
        make<ParamPublishNearby, TaskPublishNearby>,
        make<ParamCloseNearby, TaskCloseNearby>,
        make<ParamPushKey, TaskPushKey>,
        make<ParamDelKey, TaskDelKey>,
        make<ParamQueryKey, TaskQueryKey>,
        make<ParamKeyDownloads, TaskKeyDownloads>,
        make<ParamRecptKey, TaskRecptKey>,
        make<ParamReplyRecptKey, TaskReplyRecptKey>,
        make<ParamUpload, TaskUpload>,
        make<ParamLinkSharingDownload, TaskLinkSharingDownload>,
        makeExact<ParamDownload, TaskDownload>,
    };
    // A record that matches no entry yields nullptr, and no task is built.
    for (Factory factory : factories)
        if (TaskBase* task = factory(param, receiver))
            return task;
    return nullptr;
}

// Returns nullptr for an unknown record. A wrapper is added to the list only after start() has
// been called.
TaskBase* TaskManager::runTask(const ParamBase& param, QObject* receiver)
{
    TaskBase* task = createTask(param, receiver);
    if (task) {
        task->start();
        addTask(task);
    }
    return task;
}

// Ignores null and ignores a wrapper that is already listed, so it is never deleted twice.
void TaskManager::addTask(TaskBase* task)
{
    if (task && !tasks_.contains(task))
        tasks_.append(task);
}

void TaskManager::clearTask()
{
    // Cancel all first so they wind down side by side, then wait for each. A sign-out under way gets
    // a few seconds to reach the service first: cancelled, it would leave the user signed in there.
    for (TaskBase* task : tasks_)
        if (!task->finishBeforeExit())
            task->cancel();
    // One deadline covers every sign-out. With two of them, the second gets only what is left of
    // the 5 seconds after the first has stopped running. Polling is every 20 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (TaskBase* task : tasks_) {
        if (!task->finishBeforeExit())
            continue;
        while (task->isRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The task is cancelled whether it ended or ran out of time; for one that already ended,
        // this is just the call.
        task->cancel();
    }
    // The list is emptied before the waits and deletes, and the loop walks a copy of it.
    const QList<TaskBase*> tasks = tasks_;
    tasks_.clear();
    for (TaskBase* task : tasks) {
        task->wait();
        delete task;
    }
}

// The system locale's BCP 47 tag, such as "en-US", is sent to the engine as the OS language.
QString TaskManager::getLangCode() { return QLocale::system().bcp47Name(); }

// The level is ignored, every line goes to the file log, and a null text logs an empty line.
void TaskManager::printPrimary(int level, const char* text)
{
    Log::getLog(Log::File) << QString::fromUtf8(text ? text : "");
}

void TaskManager::printSecondry(int level, const wchar_t* text)
{
    Log::getLog(Log::File) << (text ? QString::fromWCharArray(text) : QString());
}

// The numeric value is sent as its decimal string, for example 42 becomes "42".
void TaskManager::callbackGA(const char* category, const char* action, const char* label, long long value)
{
    GASender::instance()->sendEvent(QString::fromUtf8(category ? category : ""),
                                    QString::fromUtf8(action ? action : ""), QString::fromUtf8(label ? label : ""),
                                    QString::number(value));
}
