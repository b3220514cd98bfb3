#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ostrel/BaseTask.h"
#include "ostrel/LogFunc.h"
#include "ostrel/TransferTask.h"
#include "ostrel/UploadTask.h"

// What the task layer asks of the transfer engine. The engine and the libraries it brings (curl,
// microhttpd, the TLS stacks: some forty shared libraries) are a library of their own that the
// program loads on a worker thread after its window has painted (EngineLibrary), so that loading
// them does not hold up the start. Everything the application calls in the engine that is not a
// virtual member of a task goes through here; the task objects themselves are used as they are.
class Engine {
public:
    // The application's part of the engine's process-wide state, set once before the first task.
    struct Settings {
        std::string apiKey;
        Ostrel::CharDebugLogHook narrowLog;
        Ostrel::WCharDebugLogHook wideLog;
        Ostrel::AnalyticsHook analytics;
        std::string appName;
        std::string appVersion;
        std::string osVersion;
        std::string osLanguage;
    };

    virtual ~Engine() = default;

    virtual void configure(const Settings& settings) = 0;

    // The members of the tasks that are not virtual.
    virtual void setCallback(Ostrel::BaseTask& task, Ostrel::BaseTask::EventCallback callback) = 0;
    // TransferTask::routeEncrypted of a transfer task; none for another task.
    virtual std::optional<bool> routeEncrypted(const Ostrel::BaseTask& task, bool relay) = 0;

    // One factory per engine task the client runs; each returns a new task, not started.
    virtual Ostrel::BaseTask* newLoginUser(const std::string& userId, const std::string& password) = 0;
    virtual Ostrel::BaseTask* newLogoutUser() = 0;
    virtual Ostrel::BaseTask* newRegisterUser(const std::string& userId, const std::string& password,
                                              const std::wstring& userName) = 0;
    virtual Ostrel::BaseTask* newUnregisterUser(const std::string& password) = 0;
    virtual Ostrel::BaseTask* newChangeUser(const std::string& password, const std::wstring& userName) = 0;
    virtual Ostrel::BaseTask* newGetDeviceList(bool downloadPictures) = 0;
    virtual Ostrel::BaseTask* newUpdateDevice() = 0;
    virtual Ostrel::BaseTask* newUpdateDevicePicture(const std::vector<unsigned char>& bytes) = 0;
    virtual Ostrel::BaseTask* newQueryFriend(const std::vector<std::string>& deviceIds, bool downloadPictures) = 0;
    virtual Ostrel::BaseTask* newSearchNearby(bool downloadPictures) = 0;
    virtual Ostrel::BaseTask* newPublishNearby() = 0;
    virtual Ostrel::BaseTask* newCloseNearby() = 0;
    virtual Ostrel::BaseTask* newPushKey(const std::wstring& key, const std::string& deviceId,
                                         const std::wstring& comment, const std::string& thumbnailBytes) = 0;
    virtual Ostrel::BaseTask* newQueryPushKey(const std::wstring& key) = 0;
    virtual Ostrel::BaseTask* newReplyPushKey(const std::wstring& key, bool accept) = 0;
    virtual Ostrel::BaseTask* newPushListener(bool listen) = 0;
    virtual Ostrel::BaseTask* newDeleteKey(const std::wstring& key) = 0;
    virtual Ostrel::BaseTask* newKeyDownloads(const std::wstring& key) = 0;
    virtual Ostrel::BaseTask* newUpload(const std::vector<std::wstring>& paths,
                                        const std::vector<Ostrel::UploadTask::FileInfo>& infos,
                                        Ostrel::TransferTask::Mode mode, const std::vector<unsigned char>& thumbnail,
                                        const std::wstring& key) = 0;
    virtual Ostrel::BaseTask* newDownload(const std::wstring& key, const std::wstring& directory) = 0;
    virtual Ostrel::BaseTask* newDownloadLinkSharing(const std::wstring& key, const std::wstring& directory) = 0;
};

// The entry point of the engine library, and of a build that links the engine in.
extern "C" Engine* trovanti_engine();
