/*
 * Implements the receive command. readRequest turns the command line into a Request, and run
 * checks the destination folder, prepares the context and sets the engine's download folder,
 * rename and resume flags. receiveKey then drives a CliDownloadTask through a TaskRunner: engine
 * events update the TransferMonitor and the printer, and ticks redraw progress. Once the key is
 * found, a KeyLookup starts fetching the sender's details, which announceFiles waits for up to
 * kLookupWaitMs when the file list arrives. A partner link-share error continues in
 * receiveLinkShare with --accept-terms, and every other failure goes through failure, which picks
 * one reason and the exit code.
 */
#include "ReceiveCommand.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <regex>

#include <boost/any.hpp>
#include <boost/filesystem.hpp>

#include "ostrel/Defaults.h"
#include "ostrel/StringUtil.h"
#include "CliContext.h"
#include "CliDownloadTask.h"
#include "CliLinkShareTask.h"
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
    // create_directories makes the whole missing chain, e.g. both a and b of "a/b".
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) {
            reason = "receive folder not writable: cannot create " + folder + " (" + ec.message() + ")";
            return false;
        }
    }
    // This also catches an existing path that is a regular file.
    if (!fs::is_directory(folder, ec)) {
        reason = "receive folder not writable: " + folder + " is not a folder";
        return false;
    }
    // A folder that exists but may not be written is found by the receive itself, which tells the
    // sender why rather than leaving it waiting.
    return true;
}

// The files of a list event, without the folder placeholders, and their total size.
void countListed(const void* data, size_t& count, uint64_t& total)
{
    count = 0;
    total = 0;
    // data is the engine's vector of FileState pointers. Null and skipped records and folder
    // placeholders are left out, so a list of a placeholder, a skipped file and one 2-byte file
    // counts 1 file and 2 bytes.
    for (const auto* record : *static_cast<const std::vector<TransferTask::FileState*>*>(data)) {
        if (!record || record->skip || TransferMonitor::isFolderPlaceholder(Ostrel::toUtf8(record->name), record->size))
            continue;
        ++count;
        total += record->size;
    }
}

}  // namespace

int ReceiveCommand::run()
{
    const Request request = readRequest();
    ProgressPrinter printer(context_.output);
    std::string reason;
    // The folder is checked before context_.prepare, so a bad -o fails without the context being
    // prepared.
    if (!prepareFolder(request.folder, reason))
        return printer.fail(reason);
    if (!context_.prepare(reason))
        return printer.fail(reason);
    context_.engine.downloadPath = Ostrel::fromUtf8(request.folder);
    // Both flags are on by default; --overwrite turns off rename and --no-resume turns off resume.
    // They must be set before the task is built in receiveKey.
    context_.engine.rename = !context_.options.has("overwrite");
    context_.engine.resume = !context_.options.has("no-resume");
    return receiveKey(request, printer);
}

ReceiveCommand::Request ReceiveCommand::readRequest() const
{
    const CliOptions& o = context_.options;
    // Exactly one positional argument is accepted; none and several get different messages.
    if (o.positional().size() != 1)
        throw CliOptions::UsageError(o.positional().empty() ? "receive needs a KEY" : "receive takes one KEY");
    Request r;
    r.key = KeyFormat::normalize(o.positional()[0]);
    // An empty normalized key means the input was rejected, and KeyFormat::problem explains why.
    if (r.key.empty())
        throw CliOptions::UsageError(KeyFormat::problem(o.positional()[0]));

    r.pattern = Ostrel::fromUtf8(o.value("pattern"));
    if (!r.pattern.empty()) {
        try {
            // The pattern is compiled here only to test it, so a bad expression is a usage error
            // before the folder or engine are touched.
            std::wregex check(r.pattern, std::regex::ECMAScript);
        } catch (const std::regex_error& e) {
            throw CliOptions::UsageError("--pattern is not a valid regular expression: " + std::string(e.what()));
        }
    }
    for (const auto& name : o.values("only"))
        r.only.push_back(Ostrel::fromUtf8(name));
    // 0 when --limit-rate is absent.
    r.rate = static_cast<unsigned long>(o.bytes("limit-rate", 0));

    // Defaults to the current directory. The trailing slash is dropped except on the root, which
    // stays "/" because its size is 1.
    r.folder = fs::absolute(o.value("output", ".")).lexically_normal().string();
    if (r.folder.size() > 1 && r.folder.back() == '/')
        r.folder.pop_back();
    return r;
}

void ReceiveCommand::announceFiles(ProgressPrinter& printer, const void* data, const KeyDetails& details,
                                   const std::string& folder) const
{
    // The engine has already weighed the files against the free space (error 534).
    size_t count = 0;
    uint64_t total = 0;
    countListed(data, count, total);
    Json::Value v(Json::objectValue);
    v["event"] = "files";
    v["files"] = Json::UInt64(count);
    v["bytes"] = Json::UInt64(total);
    // The sender's id and name are included only when the lookup found them; a partner key or an
    // unfinished lookup leaves them out.
    if (details.found) {
        v["sender_id"] = details.deviceId;
        v["sender_name"] = details.profileName;
    }
    // Both the event and the line are always issued; the printer shows only the one that suits its
    // mode.
    printer.event(v);
    printer.line("receiving " + std::to_string(count) + (count == 1 ? " file, " : " files, ") +
                 HumanFormat::bytes(total) + (details.found ? " from " + details.sender() : std::string()) + " into " +
                 folder);
}

int ReceiveCommand::receiveKey(const Request& request, ProgressPrinter& printer)
{
    const std::string& key = request.key;
    // The sender's name for the line before the bytes, asked for once the service has found the key;
    // a partner key simply has none.
    std::mutex lookupMutex;
    std::unique_ptr<KeyLookup> lookup;

    CliDownloadTask task(Ostrel::fromUtf8(key), Ostrel::fromUtf8(request.folder), request.only, request.pattern,
                         request.rate);
    TransferMonitor monitor(task.tap());
    TaskRunner runner(context_);
    bool announcedWait = false;

    // The lookup is created once, under lookupMutex, on the first key update, and the file-list
    // branch reads it under the same lock. If the list comes before any key update, details stays
    // not found.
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
            // The mode is read from the task on every key update, and each update emits a "key"
            // event, but announcedWait limits the human line to one.
            const int mode = boost::any_cast<TransferTask::Mode>(task.getValue(TransferTask::VALUE_MODE));
            Json::Value v(Json::objectValue);
            v["event"] = "key";
            v["key"] = key;
            v["mode"] = TransferMode::word(mode);
            printer.event(v);
            if (!announcedWait) {
                announcedWait = true;
                // In upload mode the receiver must wait for the sender's upload to finish before
                // any bytes come.
                printer.line(mode == TransferTask::MODE_UPLOAD
                                 ? "key " + key + " found; waiting until the sender's upload is complete..."
                                 : "key " + key + " found; connecting to the sender...");
            }
        } else if (detail == TransferTask::PREPARING_UPDATED_FILE_LIST && data) {
            KeyDetails details;
            {
                std::lock_guard<std::mutex> lock(lookupMutex);
                if (lookup)
                    details = lookup->result(kLookupWaitMs);
            }
            announceFiles(printer, data, details, request.folder);
        }
    };
    auto onTick = [&] { printer.progress(monitor.snapshot()); };

    const TaskRunner::Result result = runner.run(task, onEvent, onTick);
    if (result.finish == Ostrel::BaseTask::FINISHED_SUCCESS) {
        // markComplete runs before clearLine and finish, so the summary uses the final route and
        // encryption.
        monitor.markComplete(task.finalRoute(), task.finalEncrypted());
        printer.clearLine();
        printer.finish(monitor.snapshot(), true);
        FailureText::warnIfUnreported(task, context_.engine.apiUrl);
        return 0;
    }
    // A cancelled run never switches to the link share, even if the error is also present.
    if (!result.interrupted && result.hasError(Ostrel::DownloadTask::ERROR_LINK_SHARING_KEY)) {
        const std::string terms = boost::any_cast<std::string>(task.getValue(Ostrel::DownloadTask::VALUE_TERMS_URL));
        if (context_.options.has("accept-terms"))
            return receiveLinkShare(request, terms, printer);
        // Without --accept-terms the command stops and asks for them rather than receiving.
        return printer.fail("key " + key + " is a partner link share; read the terms at " +
                            (terms.empty() ? std::string("the partner's site") : terms) +
                            " and rerun with --accept-terms to accept them and receive the files");
    }
    // The upload flag tells the failure text whether the receiver was waiting on the sender's
    // upload.
    return failure(
        request, result, monitor.snapshot(), task.partialFileCount(),
        boost::any_cast<TransferTask::Mode>(task.getValue(TransferTask::VALUE_MODE)) == TransferTask::MODE_UPLOAD,
        printer);
}

int ReceiveCommand::receiveLinkShare(const Request& request, const std::string& terms, ProgressPrinter& printer)
{
    // The terms event and line come before the download, so the acceptance is on record before any
    // bytes arrive.
    Json::Value v(Json::objectValue);
    v["event"] = "terms";
    v["key"] = request.key;
    v["terms_url"] = terms;
    printer.event(v);
    printer.line("key " + request.key + " is a partner link share; receiving it accepts the partner's terms at " +
                 (terms.empty() ? std::string("the partner's site") : terms));

    CliLinkShareTask task(Ostrel::fromUtf8(request.key), Ostrel::fromUtf8(request.folder), context_.engine,
                          context_.config, partnerUrl(), request.rate);
    task.setSelection(request.only, request.pattern);
    TransferMonitor monitor(task.tap());
    TaskRunner runner(context_);
    auto onEvent = [&](int state, int detail, const void* data) {
        printer.fileNotice(monitor.onEvent(state, detail, data), true);
        if (state == TransferTask::STATE_PREPARING && detail == TransferTask::PREPARING_UPDATED_FILE_LIST && data)
            announceFiles(printer, data, KeyDetails(), request.folder);
    };
    auto onTick = [&] { printer.progress(monitor.snapshot()); };
    const TaskRunner::Result result = runner.run(task, onEvent, onTick);
    if (result.finish == Ostrel::BaseTask::FINISHED_SUCCESS) {
        // The route is always reported as "partner".
        monitor.markComplete("partner");
        printer.clearLine();
        printer.finish(monitor.snapshot(), true);
        return 0;
    }
    // The upload flag is always false here.
    return failure(request, result, monitor.snapshot(), task.partialFileCount(), false, printer);
}

// --partner-url, else TROVANTI_PARTNER_URL, else partner_url in the settings, else the built-in one.
std::string ReceiveCommand::partnerUrl() const
{
    if (context_.options.has("partner-url"))
        return context_.options.value("partner-url");
    // A variable that is set but empty is ignored and the lookup moves on to the settings.
    if (const char* e = std::getenv("TROVANTI_PARTNER_URL"))
        if (*e)
            return e;
    const std::string stored = context_.config.get("settings", "partner_url");
    // An empty setting falls back to the built-in default.
    return stored.empty() ? std::string(Ostrel::Defaults::kPartnerUrl) : stored;
}

int ReceiveCommand::failure(const Request& request, const TaskRunner::Result& result,
                            const TransferMonitor::Snapshot& snap, size_t partial, bool upload,
                            ProgressPrinter& printer) const
{
    // Exit code 130 marks a cancel, and the resume hint is added only when partial files were left
    // behind.
    if (result.interrupted)
        return printer.fail(
            partial > 0 ? "cancelled; partial files are kept, run the same command again to resume" : "cancelled", 130);
    FailureText::Situation situation;
    situation.receiving = true;
    situation.key = request.key;
    situation.folder = request.folder;
    situation.apiUrl = context_.engine.apiUrl;
    // listed and moving tell FailureText how far the transfer got, for example whether the key was
    // never listed or the bytes stopped mid-transfer.
    situation.listed = snap.listed;
    situation.moving = snap.moving;
    situation.partialFiles = partial;
    situation.upload = upload;
    // The default exit code 1 applies to every failure that is not a cancel.
    return printer.fail(FailureText::transfer(result, situation));
}
