#include "KeyDetails.h"

#include <boost/any.hpp>

#include "ostrel/QueryPushKeyTask.h"
#include "ostrel/StringUtil.h"
#include "CliContext.h"

KeyDetails KeyDetails::lookUp(CliContext& context, const std::wstring& key)
{
    KeyDetails details;
    Ostrel::QueryPushKeyTask task(key);
    context.attach(task);
    task.start();
    task.wait();
    // The lookup may have registered this device; its id must outlive a later Ctrl-C.
    context.saveCredentials();
    try {
        const auto info = boost::any_cast<Ostrel::QueryPushKeyTask::KeyInfo>(
            task.getValue(Ostrel::QueryPushKeyTask::VALUE_KEY_INFO));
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

std::string KeyDetails::sender() const
{
    if (profileName.empty())
        return "device " + deviceId;
    return profileName + " (device " + deviceId + ")";
}
