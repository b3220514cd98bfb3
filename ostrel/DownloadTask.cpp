#include "ostrel/DownloadTask.h"

#include <ctime>
#include <regex>

#include <boost/filesystem.hpp>

#include "ostrel/FilePlacement.h"
#include "ostrel/FolderMarker.h"
#include "ostrel/FileUtil.h"
#include "ostrel/JsonUtil.h"
#include "ostrel/LogFunc.h"
#include "ostrel/StringUtil.h"
#include "ostrel/URLEncodeUtil.h"

namespace fs = boost::filesystem;

namespace Ostrel {

const wchar_t* const DownloadTask::TEMP_SUFFIX = FilePlacement::TEMP_SUFFIX;

DownloadTask::DownloadTask(const std::wstring& key, const std::wstring& directory) : downloadDir_(directory)
{
    key_ = key;
}

DownloadTask::DownloadTask(TransferInfo& session, const std::wstring& key, const std::wstring& directory)
    : TransferTask(session), downloadDir_(directory)
{
    key_ = key;
}

DownloadTask::DownloadTask(const std::wstring& key, const std::vector<std::wstring>& selected,
                           const std::wstring& pattern)
    : selected_(selected), pattern_(pattern)
{
    key_ = key;
}

DownloadTask::~DownloadTask() { stopRun(); }

std::string DownloadTask::stateToString(int code)
{
    switch (code) {
    case ERROR_NO_EXIST_KEY: return "ERROR_NO_EXIST_KEY";
    case ERROR_FILE_NO_DOWNLOAD_PATH: return "ERROR_FILE_NO_DOWNLOAD_PATH";
    case ERROR_FILE_NO_DISK_SPACE: return "ERROR_FILE_NO_DISK_SPACE";
    case ERROR_FILE_UNSAFE_NAME: return "ERROR_FILE_UNSAFE_NAME";
    case ERROR_LINK_SHARING_KEY: return "ERROR_LINK_SHARING_KEY";
    case ERROR_FILE_MOVE_FAILED: return "ERROR_FILE_MOVE_FAILED";
    default: return TransferTask::stateToString(code);
    }
}

boost::any DownloadTask::getValue(int key)
{
    if (key == VALUE_TERMS_URL)
        return termsUrl_;
    return TransferTask::getValue(key);
}

const void* DownloadTask::getValuePtr(int key)
{
    if (key == VALUE_TERMS_URL)
        return &termsUrl_;
    return TransferTask::getValuePtr(key);
}

void DownloadTask::setOptionValues(BaseTask::Option* option)
{
    TransferTask::setOptionValues(option);
    if (auto* own = dynamic_cast<DownloadTask::Option*>(option)) {
        defaultDir_ = own->getDownloadPath();
        rename_ = own->isRenameOfDuplicated();
        resume_ = own->isResumeOfIncompleted();
        preserveTime_ = own->isPreserveOriginalTimeStamp();
    }
}

void DownloadTask::setSelection(const std::vector<std::wstring>& selected, const std::wstring& pattern)
{
    selected_ = selected;
    pattern_ = pattern;
}

bool DownloadTask::relayCarried() const
{
    if (mode_ == MODE_DIRECT)
        return false;
    if (mode_ == MODE_UPLOAD)
        return true;
    // A hybrid receive tries the direct route first and falls back to the relay only if it failed.
    return !currentSession_->remoteFiles().empty() && currentSession_->isRelay();
}

size_t DownloadTask::partialFileCount() const
{
    size_t count = 0;
    for (const auto* record : files_)
        if (!record->skip && !record->finished && !record->tempPath.empty() && File::exists(record->tempPath) &&
            File::size(record->tempPath) > 0)
            ++count;
    return count;
}

std::wstring DownloadTask::directory() const { return downloadDir_.empty() ? defaultDir_ : downloadDir_; }

bool DownloadTask::checkDownloadDir()
{
    const std::wstring dir = directory();
    if (dir.empty())
        return false;
    boost::system::error_code error;
    const fs::path path(toUtf8(dir));
    if (fs::is_directory(path, error))
        return true;
    fs::create_directories(path, error);
    return !error && fs::is_directory(path, error);
}

bool DownloadTask::checkDiskSpace() { return File::availableSpace(directory()) != 0; }

bool DownloadTask::checkExcludingFile(const std::wstring& name) const
{
    if (selected_.empty() && pattern_.empty())
        return false;
    for (const auto& s : selected_)
        if (s == name)
            return false;
    if (!pattern_.empty()) {
        try {
            if (std::regex_match(name, std::wregex(pattern_, std::regex::ECMAScript)))
                return false;
        } catch (const std::exception&) {
            debugLog(format("invalid name pattern: %1%\n", pattern_));
        }
    }
    return true;
}

std::wstring DownloadTask::renamePath(const std::wstring& dir, const std::wstring& name) const
{
    return FilePlacement::deduplicated(dir, name);
}

bool DownloadTask::isSafeName(const std::wstring& dir, const std::wstring& name)
{
    return FilePlacement::isSafeName(dir, name);
}

int DownloadTask::updateServer()
{
    if (!checkDownloadDir()) {
        progress(STATE_ERROR, ERROR_FILE_NO_DOWNLOAD_PATH);
        return 0;
    }
    int r = TransferTask::updateServer();
    if (r == 0 && !noSpace_ && !checkDiskSpace())
        progress(STATE_ERROR, ERROR_FILE_NO_DISK_SPACE);
    if (r == 200) {
        for (const auto* record : files_)
            if (record->refused)
                r = 0;
    }
    return r;
}

int DownloadTask::updateKey()
{
    progress(STATE_PREPARING, PREPARING_REQUEST_KEY);
    std::string encoded = URLEncode(key_);
    std::string spaced;
    for (char c : encoded) {
        if (c == '+')
            spaced += "%20";
        else
            spaced += c;
    }
    Json::Value request(Json::objectValue);
    Json::Value response;
    const int r = getServerData(getApiPath("key/search", spaced), request, response);
    if (r == 200) {
        if (getJsonValue(response, "is_link_sharing", false)) {
            termsUrl_ = getJsonValue(response, "terms_url", "");
            progress(STATE_ERROR, ERROR_LINK_SHARING_KEY);
            return 0;
        }
        key_ = getJsonValue(response, "key", L"");
        fileServer_ = getJsonValue(response, "server", "");
        const Mode mode = TransferMode::fromWord(getJsonValue(response, "mode", ""));
        if (mode != MODE_NONE)
            mode_ = mode;
        expiresTime_ = getJsonValue(response, "expires_time", 0);
        peerDeviceId_ = getJsonValue(response, "device_id", "");
        progress(STATE_PREPARING, PREPARING_UPDATED_KEY, &key_);
    } else if (r == 404) {
        progress(STATE_ERROR, ERROR_NO_EXIST_KEY);
    }
    return r;
}

std::string DownloadTask::updateFileList(TransferInfo& session, const char* state)
{
    std::string result;
    const std::string requested = state;
    const bool asking = requested == TransferInfo::STATE_TRANSFER || requested == TransferInfo::STATE_QUERY;
    if (noSpace_ && asking)
        return refuseForSpace(session);
    if (requested == TransferInfo::STATE_TRANSFER && resume_ && files_.empty()) {
        result = TransferTask::updateFileList(session, TransferInfo::STATE_QUERY);
        if (result == TransferInfo::STATE_QUERY) {
            setFilePath();
            if (!fitsOnDisk())
                return refuseForSpace(session);
            result = TransferTask::updateFileList(session, TransferInfo::STATE_TRANSFER);
        }
    } else {
        result = TransferTask::updateFileList(session, state);
    }
    if (!session.isDirect() && result == TransferInfo::STATE_WRONG_KEY)
        progress(STATE_ERROR, ERROR_NO_EXIST_KEY);
    setFilePath();
    if (result == TransferInfo::STATE_TRANSFER && !fitsOnDisk())
        return refuseForSpace(session);
    return result;
}

uint64_t DownloadTask::freeSpace() const { return File::availableSpace(directory()); }

bool DownloadTask::fitsOnDisk()
{
    if (spaceChecked_)
        return true;
    spaceChecked_ = true;
    uint64_t needed = 0;
    for (const auto* record : files_) {
        if (record->skip || record->refused)
            continue;
        const uint64_t have = File::exists(record->tempPath) ? File::size(record->tempPath) : 0;
        if (have < record->size)
            needed += record->size - have;
    }
    // A file system that reports no figure at all (0) is given the benefit of the doubt; the check
    // after a failed pass still names a full disk.
    const uint64_t available = needed > 0 ? freeSpace() : 0;
    if (available > 0 && available < needed) {
        debugLog(format("not enough space: %1% bytes needed, %2% available\n", needed, available));
        spaceNeeded_ = needed;
        noSpace_ = true;
        return false;
    }
    return true;
}

std::string DownloadTask::refuseForSpace(TransferInfo& session)
{
    // Refused before a byte is written, instead of filling the disk and failing late; the sender is
    // told at once rather than left waiting.
    if (!spaceReported_.exchange(true))
        progress(STATE_ERROR, ERROR_FILE_NO_DISK_SPACE);
    TransferTask::updateFileList(session, TransferInfo::STATE_CANCEL);
    return TransferInfo::STATE_FAIL;
}

void DownloadTask::setFilePath()
{
    const std::wstring dir = directory();
    for (auto* record : files_) {
        if (!record->path.empty() || record->refused)
            continue;
        if (!isSafeName(dir, record->name)) {
            debugLog(format("refused file with unsafe name: %1%\n", record->name));
            record->refused = true;
            record->skip = true;
            progress(STATE_ERROR, ERROR_FILE_UNSAFE_NAME, static_cast<FileState*>(record));
            continue;
        }
        // The selection speaks of the sender's names, not of the de-duplicated ones.
        const std::wstring original = record->name;
        std::wstring target = FilePlacement::join(dir, record->name);
        bool present = false;
        if (resume_ && FilePlacement::isAlreadyPresent(target, record->size, record->time, preserveTime_)) {
            present = true;
        } else if (rename_) {
            record->name = renamePath(dir, record->name);
            target = FilePlacement::join(dir, record->name);
        }
        record->path = target;
        record->tempPath = FilePlacement::temporaryPath(target);
        FilePlacement::dropLink(record->tempPath);
        if (checkExcludingFile(original))
            record->skip = true;
        if (present && !record->skip)
            File::rename(target, record->tempPath);
    }
}

bool DownloadTask::transferFile(Transfer& channel, const std::string& url, const FileStateEx& record,
                                unsigned long offset)
{
    const unsigned long size = static_cast<unsigned long>(record.size);
    // Skipped and already complete files need no bytes; their events still settle them.
    if (record.skip || (offset >= size && size > 0)) {
        channel.progress(url, size, size, Transfer::EVENT_START);
        channel.progress(url, size, size, Transfer::EVENT_FINISH);
        return true;
    }
    return channel.recv(url, offset, size, record.tempPath);
}

void DownloadTask::startTransferFile(FileStateEx& record) const
{
    if (!record.skip)
        FilePlacement::prepareTemporary(record.tempPath);
}

bool DownloadTask::finishTransferFile(FileStateEx& record)
{
    if (record.skip)
        return true;
    if (FolderMarker::is(record.name, record.size) && record.isComplete()) {
        if (FolderMarker::place(record.path, record.tempPath, record.time, preserveTime_))
            return true;
        debugLog(format("cannot make folder for: %1%\n", record.path));
        record.refused = true;
        record.skip = true;
        progress(STATE_ERROR, ERROR_FILE_MOVE_FAILED, static_cast<FileState*>(&record));
        return true;
    }
    // Whatever the channel counted, only a temporary file of the full size may take the final name.
    const FilePlacement::Move move =
        record.isComplete()
            ? FilePlacement::moveIntoPlace(record.tempPath, record.path, record.size, record.time, preserveTime_)
            : FilePlacement::Move::Incomplete;
    if (move == FilePlacement::Move::Incomplete) {
        debugLog(format("temporary file incomplete, not moved: %1%\n", record.tempPath));
        return false;
    }
    if (move == FilePlacement::Move::Failed) {
        // The bytes are whole in the temporary file, which stays for a later receive to place; the
        // file must not count as received, and asking the sender again would not help.
        debugLog(format("cannot move into place: %1%\n", record.path));
        record.refused = true;
        record.skip = true;
        progress(STATE_ERROR, ERROR_FILE_MOVE_FAILED, static_cast<FileState*>(&record));
    }
    return true;
}

bool DownloadTask::updateHybridFileServer(TransferInfo& main, TransferInfo& direct)
{
    if (updateFileServer(direct))
        return true;
    if (isCancelled())
        return false;
    return updateFileServer(main);
}

}  // namespace Ostrel
