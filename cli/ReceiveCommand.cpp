#include "ReceiveCommand.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <regex>

#include <boost/any.hpp>
#include <boost/filesystem.hpp>

#include "ostrel/StringUtil.h"
#include "CliContext.h"
#include "CliDownloadTask.h"
#include "FailureText.h"
#include "KeyDetails.h"
#include "KeyFormat.h"
#include "common/HumanFormat.h"
#include "common/TransferMode.h"
#include "ProgressPrinter.h"
#include "TaskRunner.h"
#include "TransferMonitor.h"

namespace fs = boost::filesystem;
using Ostrel::TransferTask;

namespace {

// How long the file list waits for the sender's name; on loopback or a healthy service it is there
// long before.
constexpr int kLookupWaitMs = 2000;

// Creates the folder when missing and checks that files can be made in it.
bool prepareFolder(const std::string& folder, std::string& reason)
{
    boost::system::error_code ec;
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) {
            reason = "receive folder not writable: cannot create " + folder + " (" + ec.message() + ")";
            return false;
        }
    }
    if (!fs::is_directory(folder, ec)) {
        reason = "receive folder not writable: " + folder + " is not a folder";
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        reason = "receive folder not writable: " + folder + " (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

}  // namespace

int ReceiveCommand::run()
{
    const CliOptions& o = context_.options;
    ProgressPrinter printer(context_.output);
    if (o.positional().size() != 1)
        throw CliOptions::UsageError(o.positional().empty() ? "receive needs a KEY" : "receive takes one KEY");
    const std::string key = KeyFormat::normalize(o.positional()[0]);
    if (key.empty())
        throw CliOptions::UsageError(KeyFormat::problem(o.positional()[0]));

    std::wstring pattern = Ostrel::fromUtf8(o.value("pattern"));
    if (!pattern.empty()) {
        try {
            std::wregex check(pattern, std::regex::ECMAScript);
        } catch (const std::regex_error& e) {
            throw CliOptions::UsageError("--pattern is not a valid regular expression: " + std::string(e.what()));
        }
    }
    std::vector<std::wstring> only;
    for (const auto& name : o.values("only"))
        only.push_back(Ostrel::fromUtf8(name));
    const unsigned long rate = static_cast<unsigned long>(o.bytes("limit-rate", 0));

    std::string folder = o.value("output", ".");
    folder = fs::absolute(folder).lexically_normal().string();
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string reason;
    if (!prepareFolder(folder, reason))
        return printer.fail(reason);
    if (!context_.prepare(reason))
        return printer.fail(reason);

    context_.engine.downloadPath = Ostrel::fromUtf8(folder);
    context_.engine.rename = !o.has("overwrite");
    context_.engine.resume = !o.has("no-resume");

    // The sender's name for the line before the bytes, asked for once the service has found the key;
    // a partner key simply has none.
    std::mutex lookupMutex;
    std::unique_ptr<KeyLookup> lookup;

    CliDownloadTask task(Ostrel::fromUtf8(key), Ostrel::fromUtf8(folder), only, pattern, rate);
    TransferMonitor monitor(task.tap());
    TaskRunner runner(context_);
    bool announcedWait = false;

    auto onEvent = [&](int state, int detail, const void* data) {
        printer.fileNotice(monitor.onEvent(state, detail, data), true);
        if (state != TransferTask::STATE_PREPARING)
            return;
        if (detail == TransferTask::PREPARING_UPDATED_KEY) {
            {
                std::lock_guard<std::mutex> lock(lookupMutex);
                if (!lookup)
                    lookup.reset(new KeyLookup(context_, Ostrel::fromUtf8(key)));
            }
            const int mode = boost::any_cast<TransferTask::Mode>(task.getValue(TransferTask::VALUE_MODE));
            Json::Value v(Json::objectValue);
            v["event"] = "key";
            v["key"] = key;
            v["mode"] = TransferMode::word(mode);
            printer.event(v);
            if (!announcedWait) {
                announcedWait = true;
                printer.line(mode == TransferTask::MODE_UPLOAD
                                 ? "key " + key + " found; waiting until the sender's upload is complete..."
                                 : "key " + key + " found; connecting to the sender...");
            }
        } else if (detail == TransferTask::PREPARING_UPDATED_FILE_LIST && data) {
            // The engine has already weighed the files against the free space (error 534).
            uint64_t total = 0;
            size_t count = 0;
            for (const auto* record : *static_cast<const std::vector<TransferTask::FileState*>*>(data)) {
                if (!record || record->skip ||
                    TransferMonitor::isFolderPlaceholder(Ostrel::toUtf8(record->name), record->size))
                    continue;
                ++count;
                total += record->size;
            }
            KeyDetails details;
            {
                std::lock_guard<std::mutex> lock(lookupMutex);
                if (lookup)
                    details = lookup->result(kLookupWaitMs);
            }
            Json::Value v(Json::objectValue);
            v["event"] = "files";
            v["files"] = Json::UInt64(count);
            v["bytes"] = Json::UInt64(total);
            if (details.found) {
                v["sender_id"] = details.deviceId;
                v["sender_name"] = details.profileName;
            }
            printer.event(v);
            printer.line("receiving " + std::to_string(count) + (count == 1 ? " file, " : " files, ") +
                         HumanFormat::bytes(total) + (details.found ? " from " + details.sender() : std::string()) +
                         " into " + folder);
        }
    };
    auto onTick = [&] { printer.progress(monitor.snapshot()); };

    const TaskRunner::Result result = runner.run(task, onEvent, onTick);
    const TransferMonitor::Snapshot snap = monitor.snapshot();
    if (result.finish == Ostrel::BaseTask::FINISHED_SUCCESS) {
        monitor.markComplete(task.finalRoute());
        printer.clearLine();
        printer.finish(monitor.snapshot(), true);
        FailureText::warnIfUnreported(task, context_.engine.apiUrl);
        return 0;
    }
    const size_t partial = task.partialFileCount();
    if (result.interrupted)
        return printer.fail(partial > 0 ? "cancelled; partial files are kept, run the same command again to resume"
                                        : "cancelled",
                            130);
    if (result.hasError(Ostrel::DownloadTask::ERROR_LINK_SHARING_KEY)) {
        const std::string terms = boost::any_cast<std::string>(task.getValue(Ostrel::DownloadTask::VALUE_TERMS_URL));
        return printer.fail("key " + key + " is a partner link share; read the terms at " +
                                 (terms.empty() ? std::string("the partner's site") : terms) +
                                 " and rerun with --accept-terms to accept them and receive the files");
    }
    FailureText::Situation situation;
    situation.receiving = true;
    situation.key = key;
    situation.folder = folder;
    situation.apiUrl = context_.engine.apiUrl;
    situation.listed = snap.listed;
    situation.moving = snap.moving;
    situation.partialFiles = partial;
    situation.upload = boost::any_cast<TransferTask::Mode>(task.getValue(TransferTask::VALUE_MODE)) ==
                       TransferTask::MODE_UPLOAD;
    return printer.fail(FailureText::transfer(result, situation));
}
