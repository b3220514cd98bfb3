#include "ostrel/DownloadTask.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <regex>

#include "ostrel/FilePlacement.h"
#include "ostrel/FileCallback.h"
#include "ostrel/FolderMarker.h"
#include "ostrel/FileUtil.h"
#include "ostrel/JsonUtil.h"
#include "ostrel/LogFunc.h"
#include "ostrel/PartialSource.h"
#include "ostrel/ResumeCheck.h"
#include "ostrel/StringUtil.h"
#include "ostrel/URLEncodeUtil.h"

namespace Ostrel {

const wchar_t* const DownloadTask::TEMP_SUFFIX = FilePlacement::TEMP_SUFFIX;

namespace {

// The word a failing receiver sends along with "fail", for the sender to show.
const char* reasonWord(int error)
{
    switch (error) {
    case DownloadTask::ERROR_FILE_NO_DISK_SPACE: return "no_disk_space";
    case DownloadTask::ERROR_FILE_NO_PERMISSION: return "no_permission";
    case DownloadTask::ERROR_FILE_READ_ONLY: return "read_only";
    default: return "";
    }
}

int errorOf(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return DownloadTask::ERROR_FILE_NO_DISK_SPACE;
    case EACCES:
    case EPERM: return DownloadTask::ERROR_FILE_NO_PERMISSION;
    case EROFS: return DownloadTask::ERROR_FILE_READ_ONLY;
    default: return 0;
    }
}

}  // namespace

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
    case ERROR_FILE_NO_PERMISSION: return "ERROR_FILE_NO_PERMISSION";
    case ERROR_FILE_READ_ONLY: return "ERROR_FILE_READ_ONLY";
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
    return madeFolders_.make(dir);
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
    const bool transferred = r == 200;
    if (r == 0 && !noSpace_ && !localFailure_ && !checkDiskSpace() && !spaceReported_.exchange(true))
        progress(STATE_ERROR, ERROR_FILE_NO_DISK_SPACE);
    if (r == 200) {
        for (const auto* record : files_)
            if (record->refused)
                r = 0;
    }
    if (r != 200)
        dropEmptyPartials();
    // A receive that did not get through leaves no folder of its own behind that holds nothing,
    // received empty ones included (a resume makes them again). One that got through but refused a
    // name keeps what it received.
    if (!transferred)
        madeFolders_.removeEmpty();
    return r;
}

void DownloadTask::dropEmptyPartials()
{
    for (const auto* record : files_) {
        if (record->skip || record->inPlace || record->finished || record->tempPath.empty())
            continue;
        if (File::exists(record->tempPath) && !FilePlacement::isLink(record->tempPath) &&
            File::size(record->tempPath) == 0) {
            File::remove(record->tempPath);
            PartialSource::remove(record->tempPath);
        } else if (!File::exists(record->tempPath)) {
            PartialSource::remove(record->tempPath);
        }
    }
}

void DownloadTask::noteWriteError(int error)
{
    const int code = errorOf(error);
    int none = 0;
    if (code != 0 && localFailure_.compare_exchange_strong(none, code))
        debugLog(format("cannot write in the receive folder (errno %1%)\n", error));
}

bool DownloadTask::probeWritable()
{
    for (const auto* record : files_) {
        if (record->skip || record->inPlace || record->tempPath.empty())
            continue;
        // The nearest folder that exists on the way to the file is the one a new file or folder goes in.
        std::wstring folder = record->tempPath;
        for (;;) {
            const size_t slash = folder.rfind(L'/');
            folder = slash == std::wstring::npos || slash == 0 ? std::wstring(slash == 0 ? L"/" : L".")
                                                               : folder.substr(0, slash);
            if (File::exists(folder) || folder == L"/" || folder == L".")
                break;
        }
        const std::wstring probe = File::exists(record->tempPath) ? record->tempPath : folder;
        // The effective rights decide whether a file can be made there, as for the writes themselves.
        if (::faccessat(AT_FDCWD, toUtf8(probe).c_str(), W_OK, AT_EACCESS) != 0) {
            noteWriteError(errno);
            if (localFailure_)
                return false;
        }
    }
    return true;
}

std::string DownloadTask::refuse(TransferInfo& session, int error)
{
    std::atomic<bool>& reported = error == ERROR_FILE_NO_DISK_SPACE ? spaceReported_ : localFailureReported_;
    if (!reported.exchange(true))
        progress(STATE_ERROR, error);
    // "fail" rather than "cancel": the sender did nothing wrong and is told why it cannot go on.
    session.setFailReason(reasonWord(error));
    TransferTask::updateFileList(session, TransferInfo::STATE_FAIL);
    return TransferInfo::STATE_FAIL;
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
    } else if (r == 410) {
        progress(STATE_ERROR, ERROR_NO_EXIST_KEY);
        progress(STATE_ERROR, ERROR_EXPIRED_KEY);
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
    // A file that could not be written will not be written on a retry either, and a receive that
    // could not store a file is not complete, whatever bytes arrived: the sender hears why.
    if (localFailure_ && (asking || requested == TransferInfo::STATE_FAIL || requested == TransferInfo::STATE_COMPLETE))
        return refuse(session, localFailure_);
    placeMistakenFiles();
    if (requested == TransferInfo::STATE_TRANSFER && resume_ && files_.empty()) {
        result = TransferTask::updateFileList(session, TransferInfo::STATE_QUERY);
        if (result == TransferInfo::STATE_QUERY) {
            setFilePath();
            if (!fitsOnDisk())
                return refuseForSpace(session);
            if (!probeWritable())
                return refuse(session, localFailure_);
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
    if (result == TransferInfo::STATE_TRANSFER && !probeWritable())
        return refuse(session, localFailure_);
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
        if (record->skip || record->refused || record->inPlace)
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
    return refuse(session, ERROR_FILE_NO_DISK_SPACE);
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
        place(*record, dir, true);
    }
}

void DownloadTask::placeMistakenFiles()
{
    const std::wstring dir = directory();
    for (auto* record : files_) {
        if (!record->inPlace)
            continue;
        std::shared_ptr<ResumeCheck> check;
        {
            std::lock_guard<std::mutex> lock(checksMutex_);
            auto it = checks_.find(record);
            if (it == checks_.end() || !it->second->failed())
                continue;
            check = it->second;
            checks_.erase(it);
        }
        // The file here only looked like the one offered: that one is received beside it.
        debugLog(format("file at the destination is another one, receiving beside it: %1%\n", record->path));
        record->inPlace = false;
        record->path.clear();
        place(*record, dir, false);
    }
}

void DownloadTask::place(FileStateEx& entry, const std::wstring& dir, bool mayBePresent)
{
    FileStateEx* record = &entry;
    {
        // The selection speaks of the sender's names, not of the de-duplicated ones.
        const std::wstring original = record->name;
        std::wstring target = FilePlacement::join(dir, record->name);
        const PartialSource::Identity source{sourceDevice(), record->size, record->time};
        // A partial file is taken up only when it was received from this very source.
        auto ownPartial = [&](const std::wstring& temp) {
            return resume_ && !FilePlacement::isLink(temp) && File::size(temp) <= record->size &&
                   PartialSource::matches(temp, source);
        };
        auto usable = [&](const std::wstring& full) {
            const std::wstring temp = FilePlacement::temporaryPath(full);
            return (!File::exists(temp) && !FilePlacement::isLink(temp)) || ownPartial(temp);
        };
        if (mayBePresent && resume_ &&
            FilePlacement::isAlreadyPresent(target, record->size, record->time, preserveTime_)) {
            // Already here, as far as name, size and time tell: left exactly as it is, only its last
            // piece is compared with the file offered.
            record->inPlace = true;
        } else if (rename_ || !mayBePresent) {
            // Another file's partial keeps its name too: this one takes the next name free of both.
            record->name = FilePlacement::deduplicated(dir, record->name, usable);
            target = FilePlacement::join(dir, record->name);
        }
        record->path = target;
        if (checkExcludingFile(original))
            record->skip = true;
        if (record->inPlace) {
            if (!record->skip && record->size > 0) {
                std::lock_guard<std::mutex> lock(checksMutex_);
                checks_[record] = std::make_shared<ResumeCheck>(target, record->size, false);
            }
            return;
        }
        record->tempPath = FilePlacement::temporaryPath(target);
        FilePlacement::dropLink(record->tempPath);
        if (record->skip || !File::exists(record->tempPath))
            return;
        if (!ownPartial(record->tempPath)) {
            // Without renaming the name belongs to this receive: a partial of another source starts over.
            File::remove(record->tempPath);
            PartialSource::remove(record->tempPath);
            return;
        }
        const uint64_t held = File::size(record->tempPath);
        if (held > 0) {
            std::lock_guard<std::mutex> lock(checksMutex_);
            checks_[record] = std::make_shared<ResumeCheck>(record->tempPath, held);
        }
    }
}

std::string DownloadTask::sourceDevice() const
{
    if (!peerDeviceId_.empty())
        return peerDeviceId_;
    return currentSession_->peerDeviceId();
}

std::shared_ptr<ResumeCheck> DownloadTask::resumeCheck(const FileStateEx& record) const
{
    std::lock_guard<std::mutex> lock(checksMutex_);
    auto it = checks_.find(&record);
    if (it == checks_.end() || it->second->passed() || it->second->failed())
        return nullptr;
    return it->second;
}

uint64_t DownloadTask::reportedSize(const FileStateEx& record, uint64_t measured) const
{
    // Until the last piece held is proven to be the start of this file, it is asked for again.
    const auto check = resumeCheck(record);
    return check ? std::min(measured, check->from()) : measured;
}

bool DownloadTask::transferFile(Transfer& channel, const std::string& url, const FileStateEx& record,
                                unsigned long offset)
{
    const unsigned long size = static_cast<unsigned long>(record.size);
    const std::shared_ptr<ResumeCheck> check = resumeCheck(record);
    // Skipped and already complete files need no bytes; their events still settle them.
    if (record.skip || (record.inPlace && !check) || (offset >= size && size > 0)) {
        channel.progress(url, size, size, Transfer::EVENT_START);
        channel.progress(url, size, size, Transfer::EVENT_FINISH);
        return true;
    }
    // A file already in place is only compared, never written.
    const Transfer::WriteFunction write =
        record.inPlace ? Transfer::WriteFunction(
                             [](const char*, unsigned long, unsigned long length) { return static_cast<long>(length); })
                       : FileCallback::makeWriter(channel, url, record.tempPath, size);
    const Transfer* owner = &channel;
    return channel.recv(url, offset, size,
                        [this, write, check, owner](const char* data, unsigned long at, unsigned long length) -> long {
                            if (check && !check->admit(data, at, length))
                                return -1;
                            errno = 0;
                            const long n = write(data, at, length);
                            // Why a write failed is worth telling the sender; a cancel is not a failure.
                            if (n < 1 && !owner->isCancelled())
                                noteWriteError(errno);
                            return n;
                        });
}

void DownloadTask::startTransferFile(FileStateEx& record) const
{
    if (record.skip || record.inPlace)
        return;
    const size_t slash = record.tempPath.rfind(L'/');
    if (slash != std::wstring::npos && slash > 0)
        madeFolders_.make(record.tempPath.substr(0, slash));
    FilePlacement::prepareTemporary(record.tempPath);
    const PartialSource::Identity source{sourceDevice(), record.size, record.time};
    if (File::exists(record.tempPath) && !PartialSource::matches(record.tempPath, source))
        PartialSource::save(record.tempPath, source);
}

bool DownloadTask::finishTransferFile(FileStateEx& record)
{
    if (record.skip || record.inPlace)
        return true;
    if (FolderMarker::is(record.name, record.size) && record.isComplete()) {
        PartialSource::remove(record.tempPath);
        const size_t slash = record.path.rfind(L'/');
        if (slash != std::wstring::npos && slash > 0)
            madeFolders_.make(record.path.substr(0, slash));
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
        // file must not count as received, and asking the sender again would not help. A folder
        // that may not be written is the receiver's failure, which the sender is told.
        noteWriteError(errno);
        debugLog(format("cannot move into place: %1%\n", record.path));
        record.refused = true;
        record.skip = true;
        progress(STATE_ERROR, ERROR_FILE_MOVE_FAILED, static_cast<FileState*>(&record));
    } else {
        PartialSource::remove(record.tempPath);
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
