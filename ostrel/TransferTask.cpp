/*
 * Drives a transfer task's exchange with the file server and the channels that move its files.
 * updateServer refreshes the key, copies task settings into the sessions and runs either one
 * session or a hybrid pair. updateFileServer then alternates reports and transfer passes until the
 * service answers complete, cancel or fail. Records in files_ are found by URL through urlIndex_
 * under indexMutex_, and fileStates_ mirrors them for the application. Channel events come back
 * through transferEvent, which counts bytes, finishes files and reports progress. The hooks
 * startTransferFile, reportedSize and finishTransferFile do nothing by default, and analyticsEvent
 * hands the result to TransferSummary.
 */
#include "ostrel/TransferTask.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "ostrel/FileUtil.h"
#include "ostrel/HttpServer.h"
#include "ostrel/LogFunc.h"
#include "ostrel/MultiTransfer.h"
#include "ostrel/NetworkInfo.h"
#include "ostrel/StringUtil.h"
#include "ostrel/TransferSummary.h"

namespace Ostrel {

namespace {

// Speed limit put on the main session while the direct session moves files; transferAllFiles sets
// it back to 0 afterwards.
constexpr unsigned long kRelayLimitDuringDirect = 102400;
// A failed pass is tried again while the service allows it, at most this many times after the first.
constexpr int kRetryPasses = 5;

}  // namespace

// By default the task runs on its own main session.
TransferTask::TransferTask() : mainSession_(false), directSession_(true), currentSession_(&mainSession_) {}

// mainSession_ is still built but stays idle as the current session until stopRun points back at
// it.
TransferTask::TransferTask(TransferInfo& mainSession)
    : mainSession_(false), directSession_(true), currentSession_(&mainSession)
{
}

void TransferTask::setTransferSpeedLimit(unsigned long bytesPerSecond)
{
    // When currentSession_ is mainSession_, the limit is simply set on it twice.
    mainSession_.setTransferSpeedLimit(bytesPerSecond);
    directSession_.setTransferSpeedLimit(bytesPerSecond);
    // A task made with a session of its own (the link-sharing receive) runs on that one.
    currentSession_->setTransferSpeedLimit(bytesPerSecond);
}

TransferTask::~TransferTask()
{
    // The last stop for a run still in progress: the channels are cancelled (the base destructor
    // would only raise the task's flag, leaving a channel retrying) and the run is over before the
    // records and sessions go. Concrete tasks do the same in their own destructors.
    stopRun();
    // The records are owned here as raw pointers; fileStates_ holds the same pointers, so it is
    // dangling once this loop has run.
    for (auto* record : files_)
        delete record;
}

std::string TransferTask::stateToString(int code)
{
    switch (code) {
    case STATE_TRANSFERRING: return "TRANSFERRING";
    case ERROR_FILE_NETWORK: return "ERROR_FILE_NETWORK";
    case ERROR_FILE_WRONG_PROTOCOL: return "ERROR_FILE_WRONG_PROTOCOL";
    case ERROR_FILE_BY_PEER: return "ERROR_FILE_BY_PEER";
    case ERROR_PEER_NO_DISK_SPACE: return "ERROR_PEER_NO_DISK_SPACE";
    case ERROR_PEER_NO_PERMISSION: return "ERROR_PEER_NO_PERMISSION";
    case ERROR_PEER_READ_ONLY: return "ERROR_PEER_READ_ONLY";
    case ERROR_PEER_UNCONFIRMED: return "ERROR_PEER_UNCONFIRMED";
    case PREPARING_REQUEST_KEY: return "PREPARING_REQUEST_KEY";
    case PREPARING_UPDATED_KEY: return "PREPARING_UPDATED_KEY";
    case PREPARING_REQUEST_MODE: return "PREPARING_REQUEST_MODE";
    case PREPARING_UPDATED_MODE: return "PREPARING_UPDATED_MODE";
    case PREPARING_UPDATED_FILE_LIST: return "PREPARING_UPDATED_FILE_LIST";
    case PREPARING_WAIT_NETWORK: return "PREPARING_WAIT_NETWORK";
    case TRANSFERRING_ACTIVE: return "TRANSFERRING_ACTIVE";
    case TRANSFERRING_PASSIVE: return "TRANSFERRING_PASSIVE";
    case TRANSFERRING_SERVER: return "TRANSFERRING_SERVER";
    case TRANSFERRING_START_NEW_FILE: return "TRANSFERRING_START_NEW_FILE";
    case TRANSFERRING_END_FILE: return "TRANSFERRING_END_FILE";
    case TRANSFERRING_RESUME: return "TRANSFERRING_RESUME";
    case TRANSFERRING_PAUSE: return "TRANSFERRING_PAUSE";
    // Codes not named here are left to the base class.
    default: return AuthBaseTask::stateToString(code);
    }
}

boost::any TransferTask::getValue(int key)
{
    switch (key) {
    case VALUE_KEY: return key_;
    // A copy of the pointer list is returned; the records themselves are shared with the task.
    case VALUE_FILE_LIST: return std::vector<FileState*>(fileStates_);
    // getValuePtr is called first so peerDeviceIdValue_ is refreshed before it is returned.
    case VALUE_PEER_DEVICE_ID: getValuePtr(key); return peerDeviceIdValue_;
    case VALUE_EXPIRES_TIME: return static_cast<int>(expiresTime_);
    case VALUE_MODE: return static_cast<Mode>(mode_);
    case VALUE_COMPLETION_UNREPORTED: return completionUnreported_.load();
    default: return AuthBaseTask::getValue(key);
    }
}

const void* TransferTask::getValuePtr(int key)
{
    switch (key) {
    case VALUE_KEY: return &key_;
    case VALUE_FILE_LIST: return &fileStates_;
    case VALUE_PEER_DEVICE_ID:
        // The id is taken in this order: the task's own peerDeviceId_, then the direct session's,
        // then the current session's.
        if (!peerDeviceId_.empty())
            peerDeviceIdValue_ = peerDeviceId_;
        else if (!directSession_.peerDeviceId().empty())
            peerDeviceIdValue_ = directSession_.peerDeviceId();
        else
            peerDeviceIdValue_ = currentSession_->peerDeviceId();
        return &peerDeviceIdValue_;
    case VALUE_EXPIRES_TIME: return &expiresTime_;
    case VALUE_MODE: return &mode_;
    default: return AuthBaseTask::getValuePtr(key);
    }
}

void TransferTask::setOptionValues(BaseTask::Option* option)
{
    AuthBaseTask::setOptionValues(option);
    // A plain BaseTask option leaves the earlier parallel wish in place.
    if (auto* own = dynamic_cast<TransferTask::Option*>(option))
        parallelWish_ = own->isUsingParallelTransfer();
}

bool TransferTask::routeEncrypted(bool relay) const
{
    if (relay)
        return currentSession_->isEncrypted();
    // A hybrid's direct route is its own session; a direct key's is the main one.
    return mode_ == MODE_HYBRID ? directSession_.isEncrypted() : currentSession_->isEncrypted();
}

void TransferTask::stopRun()
{
    // The wait must follow the cancel, so the running task sees the cancellation and returns
    // instead of blocking the wait.
    cancel();
    BaseTask::wait();
    // A derived level may have supplied the main session; it goes before the levels above, which
    // cancel again on their way out.
    currentSession_ = &mainSession_;
}

void TransferTask::cancel()
{
    taskCancelled_ = true;
    AuthBaseTask::cancel();
    // Both sessions are cancelled, so a report or channel blocked in either one stops.
    currentSession_->cancel();
    directSession_.cancel();
}

void TransferTask::run()
{
    // The local HTTP server exists only for the length of the base run and is stopped once that
    // returns.
    HttpServer::startServer();
    AuthBaseTask::run();
    HttpServer::stopServer();
}

bool TransferTask::IsTransferComplete() const
{
    // An empty list never counts as complete, so a session that listed no files cannot finish.
    if (files_.empty())
        return false;
    // A file counts once its finish work was done; bytes counted on the way are no proof.
    for (const auto* record : files_)
        if (!record->skip && !(record->isComplete() && record->finished))
            return false;
    return true;
}

void TransferTask::syncFileStates()
{
    // Both sessions of a hybrid send come here, and the application may be reading the list: rewrite
    // it only when records were added.
    std::lock_guard<std::mutex> lock(indexMutex_);
    // std::equal compares pointers, so the same records in the same order leave the list untouched
    // even when their contents changed.
    if (fileStates_.size() == files_.size() && std::equal(files_.begin(), files_.end(), fileStates_.begin()))
        return;
    fileStates_.assign(files_.begin(), files_.end());
}

int TransferTask::updateServer()
{
    const int r = updateKey();
    // A key update other than 200 is passed through unchanged; after that the result is 200 on
    // success and 0 otherwise.
    if (r != 200)
        return r;
    syncFileStates();
    completionUnreported_ = false;
    mainSession_.setReportDeadline(expiresTime_);
    directSession_.setReportDeadline(expiresTime_);
    // Settings are copied into the current and direct sessions before every exchange, so a changed
    // option counts from the next report on.
    for (TransferInfo* session : {currentSession_, &directSession_}) {
        session->taskTime = startTime();
        session->apiKey = apiKey();
        session->caFile = serverInfo_.caFile;
        session->setParallel(parallelWish_);
        session->setChannelRetryTime(channelRetryTime_);
    }
    NetworkInfo network;
    bool ok;
    // On a mobile network even a hybrid key runs only the single main session.
    if (mode_ == MODE_HYBRID && network.networkType != "mobile")
        ok = updateHybridFileServer(*currentSession_, directSession_);
    else
        ok = updateFileServer(*currentSession_);

    // With a direct channel open, the task counts as cancelled only when both sessions were;
    // otherwise the current session alone decides.
    const bool cancelled = directSession_.channel() ? (currentSession_->isCancelled() && directSession_.isCancelled())
                                                    : currentSession_->isCancelled();
    if (cancelled && !isCancelled())
        AuthBaseTask::cancel();
    // The generic peer error always comes first, followed by the specific one when the reason is
    // known; an unknown reason gives only the generic one.
    if (currentSession_->isPeerFailed()) {
        progress(STATE_ERROR, ERROR_FILE_BY_PEER);
        const std::string& reason = currentSession_->peerFailReason();
        if (reason == "no_disk_space")
            progress(STATE_ERROR, ERROR_PEER_NO_DISK_SPACE);
        else if (reason == "no_permission")
            progress(STATE_ERROR, ERROR_PEER_NO_PERMISSION);
        else if (reason == "read_only")
            progress(STATE_ERROR, ERROR_PEER_READ_ONLY);
        else if (reason == "unconfirmed")
            progress(STATE_ERROR, ERROR_PEER_UNCONFIRMED);
    } else if (!ok && !isCancelled())
        reportSessionFailure();
    return ok ? 200 : 0;
}

void TransferTask::reportSessionFailure()
{
    // The route the task depended on last is asked first: the main session, then the direct one.
    for (const TransferInfo* session :
         {static_cast<const TransferInfo*>(currentSession_), static_cast<const TransferInfo*>(&directSession_)}) {
        // A session that was cancelled has no failure worth reporting, and the first session that
        // gets reported ends the search.
        if (session->isCancelled())
            continue;
        if (reportServerFailure(session->lastStatus(), *session))
            return;
    }
}

std::string TransferTask::updateFileList(TransferInfo& session, const char* state)
{
    std::vector<TransferInfo::LocalFile> local;
    for (const auto* record : files_) {
        TransferInfo::LocalFile file;
        file.name = record->name;
        // Stream records report their stored size and time. File records measure the temp file
        // while it is unfinished, and otherwise the final path. A file found at neither place
        // reports size and time 0.
        if (record->stream) {
            file.size = record->size;
            file.time = record->time;
        } else {
            std::wstring measured;
            if (!record->tempPath.empty() && !record->isComplete() && !record->skip && File::exists(record->tempPath))
                measured = record->tempPath;
            else if (!record->path.empty() && File::exists(record->path))
                measured = record->path;
            if (!measured.empty()) {
                file.size = reportedSize(*record, File::size(measured));
                file.time = static_cast<int32_t>(File::lastWriteTime(measured));
            }
        }
        // Skipped files always report their full listed size, whatever is on disk.
        if (record->skip)
            file.size = record->size;
        local.push_back(file);
    }
    progress(STATE_PREPARING, PREPARING_REQUEST_MODE);
    session.setAuthorization(*authToken_);
    const std::string result = session.update(getFileServerPath(), key_, state, local);
    progress(STATE_PREPARING, PREPARING_UPDATED_MODE);

    const auto& remote = session.remoteFiles();
    {
        std::lock_guard<std::mutex> lock(indexMutex_);
        // Records are matched to the reply by position, and new ones are added when the reply
        // lists more files than the task has.
        while (files_.size() < remote.size())
            files_.push_back(new FileStateEx());
        for (size_t i = 0; i < remote.size(); ++i) {
            FileStateEx* record = files_[i];
            // A receive record keeps the name it was given on disk once placed.
            if (record->path.empty() || record->stream || record->name.empty())
                record->name = remote[i].name;
            record->size = remote[i].size;
            record->time = remote[i].time;
            // emplace keeps an existing entry, so a URL that was seen before stays with the record
            // it was first given.
            urlIndex_.emplace(remote[i].url, record);
        }
    }
    syncFileStates();
    return result;
}

bool TransferTask::updateFileServer(TransferInfo& session)
{
    std::string s = updateFileList(session, TransferInfo::STATE_TRANSFER);
    // A first reply other than "transfer" ends the session; when the session was cancelled, the
    // service is told so before returning.
    if (s != TransferInfo::STATE_TRANSFER) {
        if (session.isCancelled())
            s = updateFileList(session, TransferInfo::STATE_CANCEL);
        if (s == TransferInfo::STATE_CANCEL)
            session.cancel();
        return false;
    }
    // exchange makes the file-list progress fire once per task, even when both sessions of a
    // hybrid get this far.
    if (!fileListReported_.exchange(true))
        progress(STATE_PREPARING, PREPARING_UPDATED_FILE_LIST, &fileStates_);
    if (session.isCancelled())
        return false;
    for (int retries = 0;;) {
        const uint64_t before = movedBytes();
        const bool ok = transferAllFiles(session);
        // The retries are for passes that get nowhere; one that moved bytes (a receiver that paused
        // and came back) starts the count again.
        if (movedBytes() > before)
            retries = 0;
        const char* chosen;
        if (!session.isCancelled() && ok && IsTransferComplete())
            chosen = TransferInfo::STATE_COMPLETE;
        else if (session.isCancelled())
            chosen = TransferInfo::STATE_CANCEL;
        else
            chosen = TransferInfo::STATE_FAIL;
        bool retryPass = false;
        // A failed pass is reported as "transfer" while retries remain. After five passes in a row
        // that move nothing, retries is 5, the pass is reported as "fail", and unless the answer
        // is cancel or complete the method returns false.
        if (chosen == TransferInfo::STATE_FAIL && retries < kRetryPasses && session.isRetryAllowed()) {
            chosen = TransferInfo::STATE_TRANSFER;
            retryPass = true;
        }
        const std::string t = updateFileList(session, chosen);
        // Only a completion that got no valid reply (lastStatus, e.g. -1) and that
        // completeWithoutService accepts is kept as a success; a 200 reply saying "fail" is not.
        if (chosen == TransferInfo::STATE_COMPLETE && t == TransferInfo::STATE_FAIL && session.lastStatus() != 200 &&
            !session.isCancelled() && completeWithoutService(session)) {
            // Every file is in place; that the service cannot hear of it now does not undo that.
            debugLog(format("complete, but the report got no answer (%1%)\n", session.lastStatus()));
            completionUnreported_ = true;
            return true;
        }
        if (t == TransferInfo::STATE_CANCEL) {
            session.cancel();
            return false;
        }
        if (t == TransferInfo::STATE_COMPLETE)
            return true;
        // A sender's "complete" may be answered with another round: the receiver still misses bytes.
        if (t == TransferInfo::STATE_TRANSFER && (retryPass || chosen == TransferInfo::STATE_COMPLETE)) {
            ++retries;
            if (session.isCancelled())
                return false;
            continue;
        }
        return false;
    }
}

uint64_t TransferTask::movedBytes()
{
    // Summed under indexMutex_ so records cannot be added while they are counted.
    std::lock_guard<std::mutex> lock(indexMutex_);
    uint64_t total = 0;
    for (const auto* record : files_)
        total += record->transferredNow();
    return total;
}

bool TransferTask::transferAllFiles(TransferInfo& session)
{
    Transfer* channel = session.channel();
    // Without a channel there is nothing to move, and the pass counts as failed.
    if (!channel)
        return false;
    channel->setProgressCallback(
        [this, &session](const std::string& url, unsigned long position, unsigned long total,
                         Transfer::EventType kind) { transferEvent(&session, url, position, total, kind); });
    const bool direct = &session == &directSession_;
    // While the direct route runs, the main session is throttled to kRelayLimitDuringDirect.
    if (direct)
        currentSession_->setTransferSpeedLimit(kRelayLimitDuringDirect);

    bool result = true;
    // The loop walks a copy, so "completed" flags that transferEvent sets during the pass land
    // only in the session's list.
    const std::vector<TransferInfo::RemoteFile> remote = session.remoteFiles();
    for (const auto& file : remote) {
        if (isCancelled() || session.isCancelled())
            break;
        FileStateEx* record = nullptr;
        {
            std::lock_guard<std::mutex> lock(indexMutex_);
            auto it = urlIndex_.find(file.url);
            if (it != urlIndex_.end())
                record = it->second;
        }
        if (!record)
            continue;
        // Files already fully sent and confirmed complete, for example marked by transferEvent in
        // an earlier pass, are not sent again.
        if (file.sent >= file.size && file.completed) {
            debugLog(format("skip file: %1%\n", record->name));
            continue;
        }
        if (record->stream)
            debugLog(format("%1%: %2% (stream) ,\n", record->name, file.url));
        else
            debugLog(format("%1%: %2%\n", record->path.empty() ? record->name : record->path, file.url));
        const bool ok = transferFile(*channel, file.url, *record, static_cast<unsigned long>(file.sent));
        // On a sequential channel the first failure ends the pass, and a connect error lets the
        // session give up or re-pin the route. On a parallel channel, failures are left to the run
        // below.
        if (!session.isParallel() && !ok) {
            if (channel->isConnectError())
                session.routeFailed(file.url, channel->isTlsRefused());
            result = false;
            break;
        }
    }
    if (auto* multi = dynamic_cast<MultiTransfer*>(channel)) {
        // The parallel count is at least 1, so a zero or negative parallelNumber still runs one
        // transfer at a time.
        result = multi->run(static_cast<unsigned long>(std::max(1, session.parallelNumber())));
        if (!result) {
            for (const auto& file : remote) {
                // A failed parallel run marks the route of each remote file failed when the
                // channel reports a connect error.
                if (isCancelled())
                    break;
                if (channel->isConnectError())
                    session.routeFailed(file.url, channel->isTlsRefused());
            }
        }
    }
    if (direct)
        currentSession_->setTransferSpeedLimit(0);
    return result;
}

void TransferTask::transferEvent(TransferInfo* session, const std::string& url, unsigned long position,
                                 unsigned long total, Transfer::EventType kind)
{
    FileStateEx* record = nullptr;
    {
        std::lock_guard<std::mutex> lock(indexMutex_);
        auto it = urlIndex_.find(url);
        if (it != urlIndex_.end())
            record = it->second;
    }
    if (!record)
        return;
    // The count only grows, and skipped records are left alone; the atomic store lets other
    // threads read it while the channel writes.
    if (!record->skip && position > record->transferredNow())
        __atomic_store_n(&record->transferred, static_cast<uint64_t>(position), __ATOMIC_RELAXED);
    int detail;
    if (kind == Transfer::EVENT_FINISH) {
        // Only the channel's final position says the file arrived; progress seen on the way (a body
        // that went out but was refused) does not finish it.
        bool done = record->skip || (position >= record->size && record->isComplete());
        // A file that cannot be put in place yet has not arrived, whatever the channel counted.
        if (done && !record->finished && !finishTransferFile(*record))
            done = false;
        if (done) {
            // Marking the file completed in the session's list lets the next pass skip it.
            for (auto& file : session->remoteFiles())
                if (file.url == url)
                    file.completed = true;
        }
        // A finished record ignores later events, so its end is reported once; skipped records
        // report nothing.
        if (record->finished)
            return;
        if (done)
            record->finished = true;
        if (record->skip)
            return;
        // The end of a file is reported only when it is done and the channel's position equals its
        // total; anything else reports a pause.
        detail = done && position == total ? TRANSFERRING_END_FILE : TRANSFERRING_PAUSE;
    } else {
        if (record->finished || record->skip)
            return;
        if (kind == Transfer::EVENT_PROGRESS) {
            // While events are still pending, a progress update is dropped; start, resume and
            // finish events are never dropped.
            if (hasPendingEvents())
                return;
            detail = session->isRelay() ? TRANSFERRING_SERVER
                                        : (session->isPassive() ? TRANSFERRING_PASSIVE : TRANSFERRING_ACTIVE);
        } else if (record->started) {
            detail = TRANSFERRING_RESUME;
        } else {
            startTransferFile(*record);
            detail = TRANSFERRING_START_NEW_FILE;
            record->started = true;
        }
    }
    progress(STATE_TRANSFERRING, detail, static_cast<FileState*>(record));
}

// Default hooks: nothing at start, the measured size is reported unchanged, and finishing always
// succeeds.
void TransferTask::startTransferFile(FileStateEx&) const {}

uint64_t TransferTask::reportedSize(const FileStateEx&, uint64_t measured) const { return measured; }

bool TransferTask::finishTransferFile(FileStateEx&) { return true; }

void TransferTask::analyticsEvent(int state, int detail)
{
    const TransferSummary summary(getAnalyticsCategory());
    // Errors are sent under their stateToString name, finishes as a full summary, and every other
    // state is ignored.
    if (state == STATE_ERROR) {
        summary.reportError(stateToString(detail));
        return;
    }
    if (state != STATE_FINISHED)
        return;
    std::vector<TransferSummary::File> files;
    for (const auto* record : files_)
        files.push_back({record->name, static_cast<unsigned long>(record->size)});
    // The direct session is summarized when it has a channel, since it carried the bytes;
    // otherwise the current one is.
    const TransferInfo& session = directSession_.channel() ? directSession_ : *currentSession_;
    // The detailed record goes out only when a file server was known.
    summary.reportFinish(detail, files, session, !fileServer_.empty());
}

}  // namespace Ostrel
