/*
 * Runs one Ostrel task at a time to completion on the caller's behalf. run() releases any earlier
 * task and hands the new one the token and PeerOption. It then installs a callback that records
 * the updated key and the finish detail, starts the task and waits for it. The token is either the
 * one passed in, which the peer does not own, or a token of its own. key_ sits behind a mutex and
 * finish_ is atomic, so both can be read while a task's callback writes them.
 */
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ostrel/AuthTokenValue.h"
#include "ostrel/DownloadTask.h"
#include "ostrel/PushKeyTask.h"
#include "ostrel/UploadTask.h"

// A second device for the push tests: bare engine tasks with credentials of their own (or, given
// a credential record, the application's own device), run one at a time.
class PushPeer {
public:
    struct PeerOption : Ostrel::UploadTask::Option, Ostrel::DownloadTask::Option {
        std::string api;
        std::wstring profile = L"peer";
        std::string getApiServer() override { return api; }
        std::string getPushId() override { return std::string(); }
        std::wstring getProfileName() override { return profile; }
    };

    // A null token falls back to ownToken_; a token passed in must outlive the peer.
    explicit PushPeer(const std::string& api, Ostrel::AuthTokenValue* token = nullptr)
        : token_(token ? token : &ownToken_)
    {
        option_.api = api;
    }
    ~PushPeer() { release(); }

    void setProfile(const std::wstring& profile) { option_.profile = profile; }

    // Puts the files on the service's relay under a new key; the key, or empty on failure.
    std::wstring uploadAndWait(const std::vector<std::wstring>& paths)
    {
        run(new Ostrel::UploadTask(paths, Ostrel::TransferTask::MODE_UPLOAD));
        // Checks finish_, not key_: key_ is never cleared, so after a failed upload key() still
        // returns the key of an earlier successful one.
        return finish_ == Ostrel::BaseTask::FINISHED_SUCCESS ? key() : std::wstring();
    }
    int downloadAndWait(const std::wstring& key, const std::wstring& directory)
    {
        run(new Ostrel::DownloadTask(key, directory));
        return finish_;
    }
    int pushAndWait(const std::wstring& key, const std::string& target, const std::wstring& comment)
    {
        run(new Ostrel::PushKeyTask(key, target, comment, std::string()));
        return finish_;
    }

    std::wstring key() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return key_;
    }
    std::string deviceId() const { return token_->deviceId; }

private:
    void release()
    {
        if (task_) {
            task_->cancel();
            task_->wait();
            task_.reset();
        }
    }
    void run(Ostrel::BaseTask* task)
    {
        release();
        // Reset so that a task whose callback never reports state 1 reads as 0, not as the
        // previous task's result.
        finish_ = 0;
        task_.reset(task);
        task->setAuthTokenValue(token_);
        task->setOptionValues(&option_);
        task->setCallback([this](int state, int detail, const void* data) {
            if (state == 10 && detail == Ostrel::TransferTask::PREPARING_UPDATED_KEY && data) {
                std::lock_guard<std::mutex> hold(mutex_);
                key_ = *static_cast<const std::wstring*>(data);
            }
            if (state == 1)
                finish_ = detail;
        });
        task->start();
        task->wait();
    }

    PeerOption option_;
    Ostrel::AuthTokenValue ownToken_;
    Ostrel::AuthTokenValue* token_;
    std::unique_ptr<Ostrel::BaseTask> task_;
    mutable std::mutex mutex_;
    std::wstring key_;
    std::atomic<int> finish_{0};
};
