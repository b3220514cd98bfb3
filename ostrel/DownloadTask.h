#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ostrel/CreatedFolders.h"
#include "ostrel/TransferTask.h"

namespace Ostrel {

class PartialSource;
class ResumeCheck;

// Receives the files of a key into a folder: names de-duplicated, partial files resumed, each file
// written to a temporary ".trovanti" file and moved into place only once complete.
class DownloadTask : public TransferTask {
public:
    class Option : public virtual TransferTask::Option {
    public:
        virtual bool isRenameOfDuplicated() { return true; }
        virtual bool isResumeOfIncompleted() { return true; }
        virtual bool isPreserveOriginalTimeStamp() { return true; }
        virtual std::wstring getDownloadPath() { return std::wstring(); }
    };

    enum {
        ERROR_NO_EXIST_KEY = 532,
        ERROR_FILE_NO_DOWNLOAD_PATH = 533,
        ERROR_FILE_NO_DISK_SPACE = 534,
        ERROR_FILE_UNSAFE_NAME = 535,
        ERROR_LINK_SHARING_KEY = 536,
        ERROR_FILE_MOVE_FAILED = 537,
        // The receive folder (or a folder in it) may not be written: permission denied.
        ERROR_FILE_NO_PERMISSION = 538,
        // The receive folder is on a read-only file system.
        ERROR_FILE_READ_ONLY = 539,
        // Posted after ERROR_NO_EXIST_KEY when the service says the key existed but has run out.
        ERROR_EXPIRED_KEY = 540,
    };
    enum { VALUE_TERMS_URL = 4096 };

    static const wchar_t* const TEMP_SUFFIX;

    DownloadTask(const std::wstring& key, const std::wstring& directory);
    DownloadTask(TransferInfo& session, const std::wstring& key, const std::wstring& directory);
    DownloadTask(const std::wstring& key, const std::vector<std::wstring>& selected, const std::wstring& pattern);
    // Stops a run still in progress before the members it uses are gone.
    ~DownloadTask() override;

    std::string stateToString(int code) override;
    boost::any getValue(int key) override;
    const void* getValuePtr(int key) override;
    void setOptionValues(BaseTask::Option* option) override;
    // Receive only these names (as the sender gives them) and the names fully matching the ECMAScript
    // `pattern`; both empty receive everything. Set before start.
    void setSelection(const std::vector<std::wstring>& selected, const std::wstring& pattern);
    // Temporary files holding bytes of files not yet in place; call once the run is over.
    size_t partialFileCount() const;
    // The bytes the files still needed on disk when they were refused for lack of space; 0 otherwise.
    uint64_t spaceNeeded() const { return spaceNeeded_; }

    bool checkDownloadDir();
    bool checkDiskSpace();
    bool checkExcludingFile(const std::wstring& name) const;
    std::wstring renamePath(const std::wstring& directory, const std::wstring& name) const;
    void setFilePath();
    // A received name is safe when it is relative, has no empty, "." or ".." component, no NUL or
    // backslash, and no component that is an existing symlink or non-directory under `directory`.
    static bool isSafeName(const std::wstring& directory, const std::wstring& name);
    const std::vector<FileStateEx*>& records() const { return files_; }
    // Whether the files came from the relay rather than from the peer directly; valid once the run
    // has ended.
    bool relayCarried() const;

protected:
    int updateServer() override;
    int updateKey() override;
    std::string updateFileList(TransferInfo& session, const char* state) override;
    bool updateHybridFileServer(TransferInfo& main, TransferInfo& direct) override;
    std::string getFileServerPath() override { return fileServer_ + "recv"; }
    bool transferFile(Transfer& channel, const std::string& url, const FileStateEx& record,
                      unsigned long offset) override;
    void startTransferFile(FileStateEx& record) const override;
    bool finishTransferFile(FileStateEx& record) override;
    uint64_t reportedSize(const FileStateEx& record, uint64_t measured) const override;
    // A received file is in its place; the service's answer cannot change that.
    bool completeWithoutService(const TransferInfo&) const override { return true; }
    std::string getAnalyticsCategory() override { return "recv"; }

    std::wstring directory() const;
    // Space available for the receive folder; tests replace it.
    virtual uint64_t freeSpace() const;
    // Once the file list is known: false when the bytes still missing exceed the free space.
    bool fitsOnDisk();
    std::string refuseForSpace(TransferInfo& session);
    // Ends the session with "fail" and the reason, so the sender learns why; the error is posted once.
    std::string refuse(TransferInfo& session, int error);
    // A file could not be written: remembers why (errno) for the reports that follow.
    void noteWriteError(int error);
    // Before the first byte: whether the folders the files go to can be written at all.
    bool probeWritable();
    // After a receive that did not end well: temporary files that never got a byte go again.
    void dropEmptyPartials();
    std::shared_ptr<ResumeCheck> resumeCheck(const FileStateEx& record) const;
    // Decides where a file goes: already present, a partial of its own source, or a free name.
    void place(FileStateEx& record, const std::wstring& directory, bool mayBePresent);
    // Files taken for present whose last piece differed: they are received beside, under a free name.
    void placeMistakenFiles();
    // The sender's identity of a file, recorded with its partial.
    std::string sourceDevice() const;

    std::wstring downloadDir_;
    std::wstring defaultDir_ = L"/tmp";
    bool rename_ = true;
    bool resume_ = true;
    bool preserveTime_ = true;
    std::vector<std::wstring> selected_;
    std::wstring pattern_;
    std::string termsUrl_;
    std::atomic<bool> spaceChecked_{false};
    std::atomic<bool> noSpace_{false};
    std::atomic<uint64_t> spaceNeeded_{0};
    std::atomic<bool> spaceReported_{false};
    std::atomic<int> localFailure_{0};
    std::atomic<bool> localFailureReported_{false};
    mutable std::mutex checksMutex_;
    std::map<const FileStateEx*, std::shared_ptr<ResumeCheck>> checks_;
    // Made while files start (on the channels' threads, hence mutable for the const start hook).
    mutable CreatedFolders madeFolders_;
};

}  // namespace Ostrel
