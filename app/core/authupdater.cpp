/*
 * A lazily made singleton that starts the device-parameter task through TaskManager with itself as
 * the listener, keeps each finish code and signals only a success; errors are ignored.
 */
#include "core/authupdater.h"

#include "core/singleappinstance.h"
#include "ostrel/BaseTask.h"
#include "task/paramupdatedevice.h"
#include "task/taskmanager.h"

AuthUpdater* AuthUpdater::instance_ = nullptr;

AuthUpdater* AuthUpdater::instance()
{
    if (!instance_)
        instance_ = new AuthUpdater();
    return instance_;
}

void AuthUpdater::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

bool AuthUpdater::init()
{
    // Cleared first so lastCode() reads 0 until this run's task finishes.
    code_ = 0;
    update();
    return !SingleAppInstance::isQuitRequested();
}

void AuthUpdater::update() { TaskManager::instance()->runTask(ParamUpdateDevice(), this); }

void AuthUpdater::recvSigFinish(const int& code)
{
    code_ = code;
    if (code == Ostrel::BaseTask::FINISHED_SUCCESS)
        emit signalFinished();
}

void AuthUpdater::recvSigError(const int&) {}
