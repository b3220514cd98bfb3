/*
 * Retries the stored account's sign-in on a timer. Each tick calls check, which uses up one of the
 * process-wide retries and signs in while an account is stored and nobody is signed in; otherwise
 * it stops the timer. Sign-in goes through the injected callback when one is set, or else through
 * a login task, whose success sets the checker's own signed-in flag and emits sendLogState.
 */
#include "core/loginchecker.h"

#include <QTimer>

#include "core/globalconfig.h"
#include "ostrel/BaseTask.h"
#include "task/paramlogin.h"
#include "task/taskmanager.h"

LogInChecker* LogInChecker::instance_ = nullptr;
// Static, so deleting and recreating the checker does not restore the retries; only
// resetRetryCount does.
int LogInChecker::retryCount_ = LogInChecker::kMaxRetries;

LogInChecker* LogInChecker::instance()
{
    if (!instance_)
        instance_ = new LogInChecker();
    return instance_;
}

void LogInChecker::cleanUp()
{
    if (!instance_)
        return;
    delete instance_->timer_;
    delete instance_;
    instance_ = nullptr;
}

void LogInChecker::init(int intervalMs)
{
    delete timer_;
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &LogInChecker::check);
    timer_->start(intervalMs);
}

void LogInChecker::setSession(SignedIn signedIn, SignIn signIn)
{
    signedIn_ = std::move(signedIn);
    signIn_ = std::move(signIn);
}

bool LogInChecker::isSignedIn() const { return signedIn_ ? signedIn_() : taskSignedIn_; }

bool LogInChecker::isTimerActive() const { return timer_ && timer_->isActive(); }

void LogInChecker::check()
{
    // Post-decrement: with 10 left this tick proceeds and 9 remain, and once the count reaches 0
    // every tick stops the timer.
    const int remaining = retryCount_--;
    if (remaining > 0 && GlobalConfig::instance()->containUserInfo() && !isSignedIn()) {
        signInStored();
        return;
    }
    if (timer_)
        timer_->stop();
}

void LogInChecker::signInStored()
{
    GlobalConfig* config = GlobalConfig::instance();
    if (!config->containUserInfo())
        return;
    const QString userId = config->getUserID();
    // The device renews as the user it is bound to; only a file written by an older version still
    // holds the (scrambled) password, which signs in this once and is then removed.
    const QString password = config->getUserPassword();
    ++attempts_;
    if (signIn_)
        signIn_(userId, password);
    else
        TaskManager::instance()->runTask(ParamLogIn(userId, password), this);
}

void LogInChecker::recvSigFinish(const int& code)
{
    if (code == Ostrel::BaseTask::FINISHED_SUCCESS) {
        taskSignedIn_ = true;
        emit sendLogState(true);
    }
}

void LogInChecker::recvSigError(const int&) {}
