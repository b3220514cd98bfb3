/*
 * Sends a device picture to the service: the bytes come from an image file or are given directly.
 * The service is asked for an upload URL first, and the picture is then uploaded there with the
 * server's CA file.
 */
#include "ostrel/UpdateDevicePictureTask.h"

#include "ostrel/HttpImage.h"
#include "ostrel/JsonUtil.h"

namespace Ostrel {

UpdateDevicePictureTask::UpdateDevicePictureTask(const std::wstring& path) { loadImage(path, picture_); }

UpdateDevicePictureTask::UpdateDevicePictureTask(const std::vector<unsigned char>& bytes) : picture_(bytes) {}

UpdateDevicePictureTask::~UpdateDevicePictureTask() = default;

int UpdateDevicePictureTask::updateServer()
{
    // With no picture bytes, nothing is sent and the result is 0.
    if (picture_.empty())
        return 0;
    Json::Value request(Json::objectValue);
    Json::Value response;
    const int r = getServerData(getApiPath("device/upload/profile"), request, response);
    if (r != 200)
        return r;
    const std::string url = getJsonValue(response, "upload_url", "");
    // A response without an upload URL counts as success, with nothing uploaded.
    if (url.empty())
        return 200;
    return uploadImage(url, picture_, serverInfo_.caFile) ? 200 : 0;
}

}  // namespace Ostrel
