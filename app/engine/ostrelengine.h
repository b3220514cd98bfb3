/*
 * Declares OstrelEngine, the Engine implementation backed by the Ostrel task classes. Every member
 * is marked override, so a change to a signature in Engine stops this build instead of silently
 * adding an unrelated overload. The class holds no data of its own; all the state it touches lives
 * in the Ostrel statics or in the tasks it creates.
 */
#pragma once

#include "task/engine.h"

// The engine as the task layer sees it: the engine's own classes behind the Engine interface.
class OstrelEngine : public Engine {
public:
    // Writes process-wide statics, not members of this object.
    void configure(const Settings& settings) override;
    void setCallback(Ostrel::BaseTask& task, Ostrel::BaseTask::EventCallback callback) override;
    // Returns nullopt unless the task is a TransferTask.
    std::optional<bool> routeEncrypted(const Ostrel::BaseTask& task, bool relay) override;

    // The factories return raw owning pointers; the caller must start the task and eventually
    // delete it.
    Ostrel::BaseTask* newLoginUser(const std::string& userId, const std::string& password) override;
    Ostrel::BaseTask* newLogoutUser() override;
    Ostrel::BaseTask* newRegisterUser(const std::string& userId, const std::string& password,
                                      const std::wstring& userName) override;
    Ostrel::BaseTask* newUnregisterUser(const std::string& password) override;
    Ostrel::BaseTask* newChangeUser(const std::string& password, const std::wstring& userName) override;
    Ostrel::BaseTask* newGetDeviceList(bool downloadPictures) override;
    Ostrel::BaseTask* newUpdateDevice() override;
    Ostrel::BaseTask* newUpdateDevicePicture(const std::vector<unsigned char>& bytes) override;
    Ostrel::BaseTask* newQueryFriend(const std::vector<std::string>& deviceIds, bool downloadPictures) override;
    Ostrel::BaseTask* newSearchNearby(bool downloadPictures) override;
    Ostrel::BaseTask* newPublishNearby() override;
    Ostrel::BaseTask* newCloseNearby() override;
    Ostrel::BaseTask* newPushKey(const std::wstring& key, const std::string& deviceId, const std::wstring& comment,
                                 const std::string& thumbnailBytes) override;
    Ostrel::BaseTask* newQueryPushKey(const std::wstring& key) override;
    Ostrel::BaseTask* newReplyPushKey(const std::wstring& key, bool accept) override;
    Ostrel::BaseTask* newPushListener(bool listen) override;
    Ostrel::BaseTask* newDeleteKey(const std::wstring& key) override;
    Ostrel::BaseTask* newKeyDownloads(const std::wstring& key) override;
    // The only factory taking Ostrel's own nested types, which is why engine.h includes
    // UploadTask.h and TransferTask.h.
    Ostrel::BaseTask* newUpload(const std::vector<std::wstring>& paths,
                                const std::vector<Ostrel::UploadTask::FileInfo>& infos, Ostrel::TransferTask::Mode mode,
                                const std::vector<unsigned char>& thumbnail, const std::wstring& key) override;
    Ostrel::BaseTask* newDownload(const std::wstring& key, const std::wstring& directory) override;
    Ostrel::BaseTask* newDownloadLinkSharing(const std::wstring& key, const std::wstring& directory) override;
};
