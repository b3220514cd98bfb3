/*
 * Holds the one session state of the run. login starts a sign-in task whose answer comes back
 * through a TaskResultRelay parented to this object. loginFinished records the error and wait
 * time, then either sets signedIn_ or resets through signedOut, and both paths emit sendLogState.
 * logout runs a sign-out task the same way. A failed sign-in, a successful sign-out and
 * deleteLogIn all end in signedOut. instance creates the object on first use, and cleanUp and the
 * destructor clear the static pointer, so existing() returns null once it is deleted.
 */
#include "ui/account/loginoutmanager.h"

#include "core/globalconfig.h"
#include "core/log.h"
#include "task/paramlogin.h"
#include "task/paramlogout.h"
#include "task/taskdetail.h"
#include "task/taskmanager.h"
#include "ui/taskresultrelay.h"

namespace {
const int kSuccess = TaskDetail::Success;
const int kRefused = TaskDetail::ServerAuthentication;  // the service refused the credentials
}  // namespace

LogInOutManager* LogInOutManager::instance_ = nullptr;

LogInOutManager* LogInOutManager::instance()
{
    if (!instance_)
        instance_ = new LogInOutManager();
    return instance_;
}

void LogInOutManager::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

LogInOutManager::LogInOutManager() { hide(); }

LogInOutManager::~LogInOutManager()
{
    if (instance_ == this)
        instance_ = nullptr;
}

bool LogInOutManager::isLoggingIn() const { return !pendingLogin_.isNull(); }

void LogInOutManager::login(const QString& id, const QString& password)
{
    if (signedIn_)
        return;
    userId_ = id;
    // An answer to an earlier attempt must not decide for this one.
    delete pendingLogin_;
    auto* relay = new TaskResultRelay(this);
    pendingLogin_ = relay;
    // Only the relay still held in pendingLogin_ may finish the sign-in, and any other answer is
    // dropped. Clearing pendingLogin_ first makes isLoggingIn false by the time loginFinished and
    // its listeners run.
    connect(relay, &TaskResultRelay::finished, this, [this, relay](int code, int lastError) {
        if (pendingLogin_ != relay)
            return;
        pendingLogin_ = nullptr;
        relay->deleteLater();
        // After a success both values reset, so lastLoginError reads 0.
        lastLoginError_ = code == kSuccess ? 0 : lastError;
        lastLoginRetryAfter_ = code == kSuccess ? RetryAfter() : relay->retryAfter();
        loginFinished(code);
    });
    // The password stays out of the log.
    Log::getLog(Log::Both) << "LogInOutManager: signing in as " << id << "\n";
    TaskManager::instance()->runTask(ParamLogIn(id, password), relay);
}

void LogInOutManager::loginFinished(int code)
{
    // A password an older version stored is used for one sign-in only: gone once the service took
    // it (the device is bound now) or refused it.
    if (code == kSuccess || lastLoginError_ == kRefused)
        GlobalConfig::instance()->removeUserPassword();
    // signedOut also clears the user id that login set before the attempt.
    if (code != kSuccess) {
        Log::getLog(Log::Both) << "LogInOutManager: sign-in failed (" << QString::number(code) << ")\n";
        signedOut();
        return;
    }
    signedIn_ = true;
    Log::getLog(Log::Both) << "LogInOutManager: signed in\n";
    emit sendLogState(true);
}

void LogInOutManager::logout()
{
    // pendingLogout_ keeps a second sign-out from starting while one is under way.
    if (!signedIn_ || pendingLogout_)
        return;
    auto* relay = new TaskResultRelay(this);
    pendingLogout_ = relay;
    connect(relay, &TaskResultRelay::finished, this, [this, relay](int code) {
        pendingLogout_ = nullptr;
        relay->deleteLater();
        logoutFinished(code);
    });
    TaskManager::instance()->runTask(ParamLogOut(), relay);
}

void LogInOutManager::logoutFinished(int code)
{
    // A failed sign-out keeps signedIn_ true and emits nothing.
    if (code == kSuccess)
        signedOut();
    else
        Log::getLog(Log::Both) << "LogInOutManager: sign-out failed (" << QString::number(code) << ")\n";
}

void LogInOutManager::deleteLogIn() { signedOut(); }

void LogInOutManager::signedOut()
{
    signedIn_ = false;
    userId_.clear();
    emit sendLogState(false);
}
