/*
 * Looks a key up through the service's key/search endpoint and keeps its download_count. A 404
 * reply is reported as ERROR_NO_EXIST_KEY, and getValue offers the count only once it has been
 * read.
 */
#include "ostrel/KeyDownloadsTask.h"

#include "ostrel/JsonUtil.h"
#include "ostrel/URLEncodeUtil.h"

namespace Ostrel {

KeyDownloadsTask::KeyDownloadsTask(const std::wstring& key) : key_(key) {}

KeyDownloadsTask::~KeyDownloadsTask() = default;

std::string KeyDownloadsTask::stateToString(int code)
{
    if (code == ERROR_NO_EXIST_KEY)
        return "ERROR_NO_EXIST_KEY";
    return AuthBaseTask::stateToString(code);
}

boost::any KeyDownloadsTask::getValue(int key)
{
    // downloads_ stays -1 until a 200 reply, so earlier queries fall through to the base class.
    if (key == VALUE_DOWNLOAD_COUNT && downloads_ >= 0)
        return downloads_;
    return AuthBaseTask::getValue(key);
}

int KeyDownloadsTask::updateServer()
{
    Json::Value request(Json::objectValue);
    Json::Value response;
    const int r = getServerData(getApiPath("key/search", URLEncode(key_)), request, response);
    if (r == 200)
        downloads_ = getJsonValue(response, "download_count", 0);
    else if (r == 404)
        progress(2, ERROR_NO_EXIST_KEY);
    return r;
}

}  // namespace Ostrel
