/*
 * Runs one key query task in the background and lets the caller collect its answer within a
 * deadline. The constructor attaches and starts the task, whose finish callback sets a flag under
 * the mutex and wakes waiters. result waits on that flag. The destructor cancels and waits before
 * clearing the callback, so the callback cannot fire into a destroyed object.
 */
#include "KeyDetails.h"

#include <chrono>

#include <boost/any.hpp>

#include "ostrel/QueryPushKeyTask.h"
#include "ostrel/StringUtil.h"
#include "CliContext.h"

std::string KeyDetails::sender() const
{
    if (profileName.empty())
        return "device " + deviceId;
    return profileName + " (device " + deviceId + ")";
}

KeyLookup::KeyLookup(CliContext& context, const std::wstring& key)
    : context_(context), task_(new Ostrel::QueryPushKeyTask(key))
{
    context_.attach(*task_);
    task_->setCallback([this](int state, int, const void*) {
        if (state != Ostrel::BaseTask::STATE_FINISHED)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        done_.notify_all();
    });
    task_->start();
}

KeyLookup::~KeyLookup()
{
    task_->cancel();
    task_->wait();
    task_->setCallback(nullptr);
}

KeyDetails KeyLookup::result(int ms)
{
    KeyDetails details;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // On timeout the empty details return at once, and the task runs on until the destructor
        // cancels it.
        if (!done_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return finished_; }))
            return details;
    }
    task_->wait();
    // The lookup may have registered this device; its id must outlive a later Ctrl-C.
    context_.saveCredentials();
    try {
        const auto info = boost::any_cast<Ostrel::QueryPushKeyTask::KeyInfo>(
            task_->getValue(Ostrel::QueryPushKeyTask::VALUE_KEY_INFO));
        // An empty key in the answer, like a stored value of another type caught below, leaves
        // found false.
        if (info.key.empty())
            return details;
        details.found = true;
        details.deviceId = info.deviceId;
        details.profileName = Ostrel::toUtf8(info.profileName);
        details.files = info.fileNumber > 0 ? static_cast<uint64_t>(info.fileNumber) : 0;
        details.bytes = info.fileSize;
    } catch (const boost::bad_any_cast&) {
    }
    return details;
}
