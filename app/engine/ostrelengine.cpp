/*
 * Implements the Engine interface over the Ostrel task classes. configure copies the application's
 * settings into process-wide static state of BaseTask and LocalInfo, so it has to run before the
 * first task that reads that state. setCallback and routeEncrypted forward to task members that
 * are not virtual, which callers holding only an Engine reach through this class. Each factory
 * allocates a new, unstarted task with new and leaves its deletion to the caller. trovanti_engine
 * hands every caller the same function-local OstrelEngine, which lives until the process exits.
 */
#include "engine/ostrelengine.h"

#include "ostrel/ChangeUserTask.h"
#include "ostrel/CloseNearbyTask.h"
#include "ostrel/DeleteKeyTask.h"
#include "ostrel/DownloadLinkSharingTask.h"
#include "ostrel/DownloadTask.h"
#include "ostrel/GetDeviceListTask.h"
#include "ostrel/KeyDownloadsTask.h"
#include "ostrel/LocalInfo.h"
#include "ostrel/LoginUserTask.h"
#include "ostrel/LogoutUserTask.h"
#include "ostrel/PublishNearbyTask.h"
#include "ostrel/PushKeyTask.h"
#include "ostrel/PushListenerTask.h"
#include "ostrel/QueryFriendTask.h"
#include "ostrel/QueryPushKeyTask.h"
#include "ostrel/RegisterUserTask.h"
#include "ostrel/ReplyPushKeyTask.h"
#include "ostrel/SearchNearbyTask.h"
#include "ostrel/UnregisterUserTask.h"
#include "ostrel/UpdateDevicePictureTask.h"
#include "ostrel/UpdateDeviceTask.h"

using namespace Ostrel;

void OstrelEngine::configure(const Settings& settings)
{
    // These BaseTask setters change state shared by every task, not one task, so a second
    // configure replaces the values for all later tasks.
    BaseTask::setApiKey(settings.apiKey.c_str());
    BaseTask::setDebugLogCallback(settings.narrowLog, settings.wideLog);
    BaseTask::setAnalyticsCallback(settings.analytics);
    // LocalInfo's members are assigned as static fields, the same way the BaseTask setters set
    // process-wide state.
    LocalInfo::appName = settings.appName;
    LocalInfo::appVersion = settings.appVersion;
    LocalInfo::osVersion = settings.osVersion;
    LocalInfo::osLanguage = settings.osLanguage;
}

void OstrelEngine::setCallback(BaseTask& task, BaseTask::EventCallback callback)
{
    // The callback is moved into the task, so the argument passed in is left moved-from.
    task.setCallback(std::move(callback));
}

// The dynamic_cast picks out transfer tasks. A login or key task gives nullopt, while an upload or
// download returns TransferTask::routeEncrypted for the given relay flag.
std::optional<bool> OstrelEngine::routeEncrypted(const BaseTask& task, bool relay)
{
    if (const auto* transfer = dynamic_cast<const TransferTask*>(&task))
        return transfer->routeEncrypted(relay);
    return std::nullopt;
}

BaseTask* OstrelEngine::newLoginUser(const std::string& userId, const std::string& password)
{
    return new LoginUserTask(userId, password);
}

BaseTask* OstrelEngine::newLogoutUser() { return new LogoutUserTask(); }

BaseTask* OstrelEngine::newRegisterUser(const std::string& userId, const std::string& password,
                                        const std::wstring& userName)
{
    return new RegisterUserTask(userId, password, userName);
}

BaseTask* OstrelEngine::newUnregisterUser(const std::string& password) { return new UnregisterUserTask(password); }

BaseTask* OstrelEngine::newChangeUser(const std::string& password, const std::wstring& userName)
{
    return new ChangeUserTask(password, userName);
}

BaseTask* OstrelEngine::newGetDeviceList(bool downloadPictures) { return new GetDeviceListTask(downloadPictures); }

BaseTask* OstrelEngine::newUpdateDevice() { return new UpdateDeviceTask(); }

BaseTask* OstrelEngine::newUpdateDevicePicture(const std::vector<unsigned char>& bytes)
{
    return new UpdateDevicePictureTask(bytes);
}

BaseTask* OstrelEngine::newQueryFriend(const std::vector<std::string>& deviceIds, bool downloadPictures)
{
    return new QueryFriendTask(deviceIds, downloadPictures);
}

BaseTask* OstrelEngine::newSearchNearby(bool downloadPictures) { return new SearchNearbyTask(downloadPictures); }

BaseTask* OstrelEngine::newPublishNearby() { return new PublishNearbyTask(); }

BaseTask* OstrelEngine::newCloseNearby() { return new CloseNearbyTask(); }

BaseTask* OstrelEngine::newPushKey(const std::wstring& key, const std::string& deviceId, const std::wstring& comment,
                                   const std::string& thumbnailBytes)
{
    return new PushKeyTask(key, deviceId, comment, thumbnailBytes);
}

BaseTask* OstrelEngine::newQueryPushKey(const std::wstring& key) { return new QueryPushKeyTask(key); }

BaseTask* OstrelEngine::newReplyPushKey(const std::wstring& key, bool accept)
{
    return new ReplyPushKeyTask(key, accept);
}

BaseTask* OstrelEngine::newPushListener(bool listen) { return new PushListenerTask(listen); }

BaseTask* OstrelEngine::newDeleteKey(const std::wstring& key) { return new DeleteKeyTask(key); }

BaseTask* OstrelEngine::newKeyDownloads(const std::wstring& key) { return new KeyDownloadsTask(key); }

BaseTask* OstrelEngine::newUpload(const std::vector<std::wstring>& paths,
                                  const std::vector<UploadTask::FileInfo>& infos, TransferTask::Mode mode,
                                  const std::vector<unsigned char>& thumbnail, const std::wstring& key)
{
    // The arguments are passed straight through to UploadTask; this layer does not check them
    // against each other.
    return new UploadTask(paths, infos, mode, thumbnail, key);
}

BaseTask* OstrelEngine::newDownload(const std::wstring& key, const std::wstring& directory)
{
    return new DownloadTask(key, directory);
}

BaseTask* OstrelEngine::newDownloadLinkSharing(const std::wstring& key, const std::wstring& directory)
{
    return new DownloadLinkSharingTask(key, directory);
}

// C linkage keeps the symbol name unmangled, so dlsym can find "trovanti_engine". Default
// visibility keeps it exported even when the library hides other symbols.
extern "C" __attribute__((visibility("default"))) Engine* trovanti_engine()
{
    // Built on the first call and destroyed at exit, so the pointer stays valid for every later
    // call and never needs freeing.
    static OstrelEngine engine;
    return &engine;
}
