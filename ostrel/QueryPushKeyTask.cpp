/*
 * Looks up a pushed key through the service's key/push/query call and keeps its details as a
 * KeyInfo, readable afterwards as VALUE_KEY_INFO.
 */
#include "ostrel/QueryPushKeyTask.h"

#include "ostrel/Base64Util.h"
#include "ostrel/HttpImage.h"
#include "ostrel/JsonUtil.h"
#include "ostrel/URLEncodeUtil.h"

namespace Ostrel {

QueryPushKeyTask::QueryPushKeyTask(const std::wstring& key) : key_(key) {}

// A null key is taken as empty.
QueryPushKeyTask::QueryPushKeyTask(const wchar_t* key) : key_(key ? key : L"") {}

QueryPushKeyTask::~QueryPushKeyTask() = default;

std::string QueryPushKeyTask::stateToString(int code)
{
    if (code == ERROR_NO_EXIST_KEY)
        return "ERROR_NO_EXIST_KEY";
    return AuthBaseTask::stateToString(code);
}

boost::any QueryPushKeyTask::getValue(int key)
{
    if (key == VALUE_KEY_INFO)
        return info_;
    return AuthBaseTask::getValue(key);
}

int QueryPushKeyTask::updateServer()
{
    Json::Value request(Json::objectValue);
    Json::Value response;
    const int r = getServerData(getApiPath("key/push/query", URLEncode(key_)), request, response);
    // A 404 is reported as ERROR_NO_EXIST_KEY, but the status itself is still returned.
    if (r == 404)
        progress(2, ERROR_NO_EXIST_KEY);
    if (r != 200)
        return r;
    // Missing fields take the given defaults: empty strings and zero numbers.
    KeyInfo info;
    info.key = getJsonValue(response, "key", L"");
    info.expiresTime = getJsonValue(response, "expires_time", 0);
    info.fileNumber = getJsonValue(response, "file_number", 0);
    info.fileSize = getJsonValue(response, "file_size", 0ULL);
    info.comment = getJsonValue(response, "comment", L"");
    const std::string thumbnail = getJsonValue(response, "thumbnail", "");
    // An inline base64 thumbnail is preferred; only without it is thumbnail_url downloaded, using
    // the main server's CA file; with neither, the thumbnail stays as constructed.
    if (!thumbnail.empty()) {
        info.thumbnail = fromBase64(thumbnail.c_str());
    } else {
        const std::string url = getJsonValue(response, "thumbnail_url", "");
        if (!url.empty())
            downloadImage(url, info.thumbnail, serverInfo_.caFile);
    }
    info.sentTime = getJsonValue(response, "sent_time", 0);
    info.deviceId = getJsonValue(response, "device_id", "");
    info.deviceName = getJsonValue(response, "device_name", "");
    info.profileName = getJsonValue(response, "profile_name", L"");
    info.osType = getJsonValue(response, "os_type", "");
    // info_ is replaced only after a 200 answer, so a failed query leaves the previous result in
    // place.
    info_ = std::move(info);
    return r;
}

}  // namespace Ostrel
