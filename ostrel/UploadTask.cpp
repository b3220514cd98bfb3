/*
 * Sends files. A list of records is built from paths and from caller-supplied FileInfo entries:
 * folders are walked recursively, and empty folders are sent as marker entries. Names are then
 * made unique. A key is created or updated with the service, and each file is moved by a channel
 * from its read function or its path. A hybrid send sets up the relay and direct sessions at the
 * same time and keeps whichever delivers. A thumbnail, if one was given and the service asks for
 * it, goes up on its own thread, which wait() joins.
 */
#include "ostrel/UploadTask.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <set>

#include <boost/filesystem.hpp>

#include "ostrel/FileUtil.h"
#include "ostrel/FolderMarker.h"
#include "ostrel/HttpImage.h"
#include "ostrel/JsonUtil.h"
#include "ostrel/LogFunc.h"
#include "ostrel/StringUtil.h"
#include "ostrel/URLEncodeUtil.h"

namespace fs = boost::filesystem;

namespace Ostrel {

namespace {

// How long a finished main session waits for a direct session that never got a route.
constexpr auto kDirectGrace = std::chrono::milliseconds(3000);

// Wide strings and boost paths are converted through UTF-8 in both directions.
fs::path toPath(const std::wstring& path) { return fs::path(toUtf8(path)); }
std::wstring fromPath(const fs::path& path) { return fromUtf8(path.string()); }

}  // namespace

// `upload` true selects relay upload mode, false a direct send.
UploadTask::UploadTask(const std::vector<std::wstring>& paths, const std::vector<FileInfo>& infos,
                       const std::wstring& key, bool upload, bool)
    : paths_(paths), infos_(infos)
{
    key_ = key;
    mode_ = upload ? MODE_UPLOAD : MODE_DIRECT;
}

// The thumbnail is read from a file only when a path is given; the delegating constructors pass an
// empty path or empty bytes.
UploadTask::UploadTask(const std::vector<std::wstring>& paths, const std::vector<FileInfo>& infos, Mode mode,
                       const std::wstring& thumbnailPath, const std::wstring& key)
    : paths_(paths), infos_(infos)
{
    key_ = key;
    mode_ = mode;
    if (!thumbnailPath.empty())
        loadImage(thumbnailPath, thumbnail_);
}

UploadTask::UploadTask(const std::vector<std::wstring>& paths, Mode mode, const std::wstring& key)
    : UploadTask(paths, std::vector<FileInfo>(), mode, std::wstring(), key)
{
}

UploadTask::UploadTask(const std::vector<std::wstring>& paths, const std::vector<FileInfo>& infos, Mode mode,
                       const std::wstring& key)
    : UploadTask(paths, infos, mode, std::wstring(), key)
{
}

UploadTask::UploadTask(const std::vector<std::wstring>& paths, Mode mode, const std::wstring& thumbnailPath,
                       const std::wstring& key)
    : UploadTask(paths, std::vector<FileInfo>(), mode, thumbnailPath, key)
{
}

UploadTask::UploadTask(const std::vector<std::wstring>& paths, const std::vector<FileInfo>& infos, Mode mode,
                       const std::vector<unsigned char>& thumbnail, const std::wstring& key)
    : paths_(paths), infos_(infos), thumbnail_(thumbnail)
{
    key_ = key;
    mode_ = mode;
}

UploadTask::UploadTask(const std::vector<std::wstring>& paths, Mode mode, const std::vector<unsigned char>& thumbnail,
                       const std::wstring& key)
    : UploadTask(paths, std::vector<FileInfo>(), mode, thumbnail, key)
{
}

// Stops the run before this level's members go, because the run and channel threads call this
// class's overrides.
UploadTask::~UploadTask() { stopRun(); }

// Whether the relay carried the files. Direct never does and upload always does. In hybrid, the
// relay counts unless the current session was cancelled while the task itself was not, which is
// how a hybrid send ends its relay session after the direct one delivered everything.
bool UploadTask::relayCarried() const
{
    if (mode_ == MODE_DIRECT)
        return false;
    if (mode_ == MODE_UPLOAD)
        return true;
    // A hybrid send cancels its relay session once the direct one has delivered everything.
    return !(currentSession_->isCancelled() && !isTaskCancelled());
}

std::string UploadTask::stateToString(int code)
{
    switch (code) {
    case ERROR_NO_REQUEST: return "ERROR_NO_REQUEST";
    case ERROR_NO_EXIST_FILE: return "ERROR_NO_EXIST_FILE";
    default: return TransferTask::stateToString(code);
    }
}

boost::any UploadTask::getValue(int key)
{
    switch (key) {
    case VALUE_LINK: return link_;
    // The times are narrowed to int for the boost::any copy, while getValuePtr hands out the
    // stored fields themselves.
    case VALUE_CREATED_TIME: return static_cast<int>(createdTime_);
    case VALUE_VALIDITY: return static_cast<int>(validity_);
    default: return TransferTask::getValue(key);
    }
}

const void* UploadTask::getValuePtr(int key)
{
    switch (key) {
    case VALUE_LINK: return &link_;
    case VALUE_CREATED_TIME: return &createdTime_;
    case VALUE_VALIDITY: return &validity_;
    default: return TransferTask::getValuePtr(key);
    }
}

void UploadTask::setOptionValues(BaseTask::Option* option)
{
    TransferTask::setOptionValues(option);
    // Upload settings change only when the option is an UploadTask::Option; otherwise the current
    // values stay.
    if (auto* own = dynamic_cast<UploadTask::Option*>(option)) {
        saveToServerTimeout_ = own->getSaveToServerTimeout();
        keyType_ = own->getKeyType();
        region_ = own->getRegion();
        watch_ = own->isWatchReceivedFile();
    }
}

// Also waits for the thumbnail upload, so wait() returns only after both have ended.
void UploadTask::wait()
{
    TransferTask::wait();
    if (thumbnailThread_.joinable())
        thumbnailThread_.join();
}

void UploadTask::setUploadFileList(const std::vector<std::wstring>& paths)
{
    // A filesystem error on one source is logged and that source is skipped. For a folder, none of
    // its entries are added, because records are made only after the walk completes. A path that
    // does not exist is neither a folder nor an error here, so it becomes a plain record that
    // updateKey rejects later.
    for (const auto& source : paths) {
        try {
            const fs::path path = toPath(source);
            if (fs::is_directory(path)) {
                fs::path trimmed = path;
                // Trailing slashes are stripped but a lone "/" is kept. For "/home/a/docs/" the
                // parent is "/home/a", so the prefix is 8 and names start "docs/…". For "/docs"
                // the parent "/" is cleared and the prefix is 1. A relative "docs" has prefix 0.
                while (trimmed.string().size() > 1 && trimmed.string().back() == '/')
                    trimmed = fs::path(trimmed.string().substr(0, trimmed.string().size() - 1));
                std::wstring parent = fromPath(trimmed.parent_path());
                if (parent == L"/")
                    parent.clear();
                size_t prefix = 0;
                if (!parent.empty())
                    prefix = parent.size() + 1;
                else if (!source.empty() && source[0] == L'/')
                    prefix = 1;
                std::vector<std::wstring> found;
                // An empty folder, the one sent or one deeper in the tree, travels as an empty ".empty"
                // made up here, so the receiver gets the whole structure without files being written
                // into the sender's.
                std::map<std::wstring, std::time_t> emptyFolders;
                // The folder itself is empty: it becomes a single marker entry.
                if (fs::is_empty(trimmed)) {
                    const std::wstring marker = fromPath(trimmed / FolderMarker::NAME);
                    emptyFolders[marker] = fs::last_write_time(trimmed);
                    found.push_back(marker);
                }
                for (fs::recursive_directory_iterator it(trimmed), end; it != end; ++it) {
                    // symlink_status keeps links from being listed: a link is neither a regular
                    // file nor a directory by its own status.
                    const fs::file_status status = it->symlink_status();
                    if (fs::is_regular_file(status)) {
                        found.push_back(fromPath(it->path()));
                    } else if (fs::is_directory(status) && fs::is_empty(it->path())) {
                        const std::wstring marker = fromPath(it->path() / FolderMarker::NAME);
                        emptyFolders[marker] = fs::last_write_time(it->path());
                        found.push_back(marker);
                    }
                }
                // Sorting gives a fixed order regardless of the order the directory walk returns.
                std::sort(found.begin(), found.end());
                for (const auto& full : found) {
                    auto* record = new FileStateEx();
                    record->path = full;
                    // min keeps substr in range should the prefix exceed a path's length.
                    record->name = full.substr(std::min(prefix, full.size()));
                    auto marker = emptyFolders.find(full);
                    if (marker != emptyFolders.end()) {
                        // A marker does not exist on disk. It takes the folder's write time and a
                        // read function that yields nothing, with size left at 0. Because it has a
                        // stream, updateKey never looks for it on disk.
                        record->time = static_cast<int32_t>(marker->second);
                        record->stream = [](char*, unsigned long, unsigned long) -> long { return 0; };
                    }
                    files_.push_back(record);
                }
            } else {
                // A single file is named by its file name alone, without folders.
                auto* record = new FileStateEx();
                record->name = fromPath(path.filename());
                record->path = source;
                files_.push_back(record);
            }
        } catch (const fs::filesystem_error& error) {
            debugLog(format("file list: %1%\n", error.what()));
        }
    }
}

// Size, time and read function are taken as given. Only an entry without a read function is
// checked on disk and measured in updateKey.
void UploadTask::setUploadFileList(const std::vector<FileInfo>& infos)
{
    for (const auto& info : infos) {
        auto* record = new FileStateEx();
        record->name = info.name;
        record->path = info.path;
        record->size = info.size;
        record->time = info.time;
        record->stream = info.read;
        files_.push_back(record);
    }
}

// Renames later duplicates by inserting "-N" before the extension. Two "a/x.txt" become "a/x.txt"
// and "a/x-1.txt"; a later original "a/x-1.txt" then becomes "a/x-1-1.txt". After 99 tries, the
// name is kept as it is.
void UploadTask::removeDuplicatedName()
{
    std::set<std::wstring> used;
    for (auto* record : files_) {
        std::wstring candidate = record->name;
        int j = 0;
        bool gaveUp = false;
        while (used.count(candidate)) {
            if (++j > 99) {
                gaveUp = true;
                break;
            }
            const fs::path name = toPath(record->name);
            const std::string file = format("%1%-%2%%3%", name.stem().string(), j, name.extension().string());
            candidate = fromPath(name.parent_path().empty() ? fs::path(file) : name.parent_path() / file);
        }
        if (gaveUp) {
            used.insert(record->name);
            continue;
        }
        if (j > 0)
            record->name = candidate;
        used.insert(candidate);
    }
}

int UploadTask::updateKey()
{
    // The list is built only while empty, so later calls reuse the same records and their
    // progress.
    if (files_.empty()) {
        setUploadFileList(paths_);
        setUploadFileList(infos_);
        removeDuplicatedName();
    }
    Json::Value request(Json::objectValue);
    setJsonValue(request, "key", key_);
    request["region"] = region_;
    request["watch"] = watch_;
    request["mode"] = TransferMode::word(mode_);
    // The timeout is sent only for a relay upload.
    if (saveToServerTimeout_ > 0 && mode_ == MODE_UPLOAD)
        request["timeout"] = saveToServerTimeout_;
    if (keyType_ > 0)
        request["secure"] = keyType_;
    // The null value turns into an array on the first append, so with no files "file" stays null.
    request["file"] = Json::Value();
    for (auto* record : files_) {
        Json::Value item(Json::objectValue);
        item["name"] = toUtf8(record->name);
        // Path-backed records are measured anew on every call: identity, size and time. If any
        // file is gone, the whole request stops with ERROR_NO_EXIST_FILE and the result is 0.
        if (!record->stream) {
            if (!File::exists(record->path)) {
                debugLog(format("file no longer exists: %1%\n", record->path));
                progress(STATE_ERROR, ERROR_NO_EXIST_FILE);
                return 0;
            }
            record->identity = FileIdentity::of(record->path);
            record->size = File::size(record->path);
            record->time = static_cast<int32_t>(File::lastWriteTime(record->path));
        }
        item["size"] = Json::UInt64(record->size);
        // The link page's archive gives each entry this time.
        if (record->time > 0)
            item["time"] = record->time;
        request["file"].append(item);
    }
    progress(STATE_PREPARING, PREPARING_REQUEST_KEY);
    Json::Value response;
    // Without a key one is created; otherwise the URL-encoded key is updated.
    const std::string path = key_.empty() ? getApiPath("key/create") : getApiPath("key/update", URLEncode(key_));
    const int r = getServerData(path, request, response);
    if (r != 200)
        return r;
    // The key is replaced by the response's key, which is empty if the response has none.
    key_ = getJsonValue(response, "key", L"");
    fileServer_ = getJsonValue(response, "server", "");
    link_ = getJsonValue(response, "link", "");
    expiresTime_ = getJsonValue(response, "expires_time", 0);
    createdTime_ = getJsonValue(response, "created_time", 0);
    // For example, created 1000 and expires 4600 give a validity of 3600.
    validity_ = expiresTime_ - createdTime_;
    const std::string thumbnailUrl = getJsonValue(response, "thumbnail_url", "");
    // At most one thumbnail thread per task: another is not started while one is joinable. The
    // URL, bytes and CA file are copied into the thread.
    if (!thumbnailUrl.empty() && !thumbnail_.empty() && !thumbnailThread_.joinable()) {
        const std::vector<unsigned char> bytes = thumbnail_;
        thumbnailThread_ = std::thread(
            [thumbnailUrl, bytes, caFile = serverInfo_.caFile] { uploadImage(thumbnailUrl, bytes, caFile); });
    }
    progress(STATE_PREPARING, PREPARING_UPDATED_KEY, &key_);
    return 200;
}

std::string UploadTask::updateFileList(TransferInfo& session, const char* state)
{
    const std::string result = TransferTask::updateFileList(session, state);
    // Remote entries are paired with records by position. The count is only raised, never lowered,
    // and is capped at the file size; skipped files are left alone.
    if (mode_ == MODE_UPLOAD && !session.isDirect()) {
        // What the relay already holds of a resumed upload counts as sent from the start, so the
        // progress shows the true share at once rather than climbing from zero.
        const auto& remote = session.remoteFiles();
        std::lock_guard<std::mutex> lock(indexMutex_);
        for (size_t i = 0; i < remote.size() && i < files_.size(); ++i) {
            FileStateEx* record = files_[i];
            const uint64_t held = std::min<uint64_t>(remote[i].sent, record->size);
            if (!record->skip && held > record->transferredNow())
                __atomic_store_n(&record->transferred, held, __ATOMIC_RELAXED);
        }
    }
    // An absent request is reported as an error only on a relay session.
    if (result == TransferInfo::STATE_NO_REQUEST && !session.isDirect())
        progress(STATE_ERROR, ERROR_NO_REQUEST);
    return result;
}

// A zero-size file is always sent, so a folder marker still goes through the channel.
bool UploadTask::transferFile(Transfer& channel, const std::string& url, const FileStateEx& record,
                              unsigned long offset)
{
    // The receiving end already holds the whole file: nothing to move, but the file is dealt with.
    if (offset >= record.size && record.size > 0) {
        // Start and finish events are posted as if the bytes moved, so the file is counted as
        // done.
        channel.progress(url, offset, static_cast<unsigned long>(record.size), Transfer::EVENT_START);
        channel.progress(url, static_cast<unsigned long>(record.size), static_cast<unsigned long>(record.size),
                         Transfer::EVENT_FINISH);
        return true;
    }
    if (record.stream)
        return channel.send(url, offset, static_cast<unsigned long>(record.size), record.stream);
    return channel.send(url, offset, static_cast<unsigned long>(record.size), record.path, record.identity);
}

// Both session setups run on threads that capture these locals by reference, which is why both are
// joined before returning. Cancelling the task returns false. If the direct setup succeeds, main
// is cancelled and the result is true. Once main has ended and direct still has no channel, direct
// is cancelled and main's result is returned: at once if main failed, or after kDirectGrace if it
// succeeded. Once direct has a channel or has ended, its failure returns main's result; otherwise
// the loop keeps waiting for it.
bool UploadTask::updateHybridFileServer(TransferInfo& main, TransferInfo& direct)
{
    enum { RUNNING, SUCCEEDED, FAILED };
    std::atomic<int> mainRun{RUNNING};
    std::atomic<int> directRun{RUNNING};
    std::thread mainThread([&] { mainRun = updateFileServer(main) ? SUCCEEDED : FAILED; });
    std::thread directThread([&] { directRun = updateFileServer(direct) ? SUCCEEDED : FAILED; });

    bool result = false;
    bool mainEnded = false;
    bool mainOk = false;
    std::chrono::steady_clock::time_point mainSucceededAt;
    for (;;) {
        if (isCancelled()) {
            result = false;
            break;
        }
        if (!mainEnded && mainRun != RUNNING) {
            mainEnded = true;
            mainOk = mainRun == SUCCEEDED;
            mainSucceededAt = std::chrono::steady_clock::now();
        }
        if (mainEnded) {
            if (!direct.hasChannel() && directRun == RUNNING) {
                if (!mainOk || std::chrono::steady_clock::now() - mainSucceededAt > kDirectGrace) {
                    direct.cancel();
                    result = mainOk;
                    break;
                }
            } else if (directRun == FAILED) {
                result = mainOk;
                break;
            }
        }
        if (directRun == SUCCEEDED) {
            main.cancel();
            result = true;
            break;
        }
        if (directRun == FAILED && !mainEnded) {
            // Only the main run is left; keep polling it.
        }
        // Polls every 50 ms while main runs, then every 100 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(mainEnded ? 100 : 50));
    }
    mainThread.join();
    directThread.join();
    return result;
}

std::string UploadTask::getAnalyticsCategory()
{
    // Upload and hybrid report their mode word, and a direct send reports "send".
    return mode_ == MODE_UPLOAD || mode_ == MODE_HYBRID ? TransferMode::word(mode_) : "send";
}

void UploadTask::analyticsEvent(int state, int detail)
{
    // A cancel is not reported when there are no files or the first file has no bytes counted.
    if (state == STATE_FINISHED && detail == FINISHED_CANCEL && (files_.empty() || files_[0]->transferred == 0))
        return;
    TransferTask::analyticsEvent(state, detail);
}

}  // namespace Ostrel
