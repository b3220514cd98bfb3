/*
 * Implements the send command. readRequest parses the mode, target and rate, run checks every path
 * and prepares the context, and send drives a CliUploadTask through a TaskRunner. When the engine
 * reports a key, onEvent stores it under keyMutex and announceKey prints it once per distinct key.
 * Each tick redraws progress and drives KeyPush, which starts a PushKeyTask to the --to device as
 * soon as a key exists. After the run ends, the push is settled and reported before the summary or
 * failure.
 */
#include "SendCommand.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include <boost/any.hpp>
#include <boost/filesystem.hpp>

#include "ostrel/PushKeyTask.h"
#include "ostrel/StringUtil.h"
#include "CliContext.h"
#include "CliUploadTask.h"
#include "FailureText.h"
#include "common/HumanFormat.h"
#include "common/TransferMode.h"
#include "ProgressPrinter.h"
#include "TaskRunner.h"
#include "TransferMonitor.h"

namespace fs = boost::filesystem;
using Ostrel::TransferTask;

namespace {

std::string describeShared(const SendCommand::Shared& s)
{
    std::string text = std::to_string(s.files) + (s.files == 1 ? " file" : " files");
    // Folders without any regular file read as "an empty folder" or "empty folders" instead of "0
    // files".
    if (s.files == 0 && s.folders > 0)
        text = s.folders == 1 ? "an empty folder" : "empty folders";
    return text + ", " + HumanFormat::bytes(s.bytes);
}

}  // namespace

// Measures the raw command-line paths for the key announcement. A non-folder counts as one file,
// and inside folders only regular files count, found without following links.
SendCommand::Shared SendCommand::measure(const std::vector<std::string>& paths)
{
    Shared shared;
    for (const auto& p : paths) {
        boost::system::error_code ec;
        if (!fs::is_directory(p, ec)) {
            ++shared.files;
            shared.bytes += fs::file_size(p, ec);
            continue;
        }
        ++shared.folders;
        // A failing iteration ends the walk of that folder only; the other paths are still
        // measured.
        for (fs::recursive_directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
            if (fs::is_regular_file(it->symlink_status())) {
                ++shared.files;
                shared.bytes += fs::file_size(it->path(), ec);
                // A failed size read is cleared so the walk goes on to the next entry.
                ec.clear();
            }
        }
    }
    return shared;
}

// Pushes the key to --to beside the transfer, once the key is known; the key works whether or not
// the push arrives. Driven from the main thread's ticks.
class SendCommand::KeyPush {
public:
    KeyPush(CliContext& context, ProgressPrinter& printer, const std::string& target)
        : context_(context), printer_(printer), target_(target)
    {
    }

    void step(const std::wstring& key)
    {
        // The push starts at most once, as soon as both a target and a key exist; without --to
        // nothing happens.
        if (!target_.empty() && !key.empty() && !push_) {
            push_.reset(new Ostrel::PushKeyTask(key, target_, L"", ""));
            context_.attach(*push_);
            // The finish code is stored in an atomic because the callback and step may run on
            // different threads. A code of 0 counts as still running.
            push_->setCallback([this](int state, int detail, const void*) {
                if (state == Ostrel::BaseTask::STATE_FINISHED)
                    finish_ = detail;
            });
            push_->start();
        }
        // reported_ keeps the report to one, whether it comes from a tick, the call after success
        // or settle.
        if (push_ && finish_ != 0 && !reported_)
            report();
    }

    // Waits for a push still under way and reports it.
    void settle(const std::wstring& key)
    {
        if (!push_)
            return;
        // This blocks until the push finishes, so the following step reports it before send prints
        // its summary.
        push_->wait();
        step(key);
    }

private:
    void report()
    {
        reported_ = true;
        if (finish_ == Ostrel::BaseTask::FINISHED_SUCCESS) {
            printer_.line("pushed the key to " + target_);
        } else {
            // The warning goes to standard error in every mode, after erasing any drawn progress
            // line, and sending still goes on.
            printer_.clearLine();
            std::fprintf(stderr, "trovanti-cli: warning: could not push the key to device %s\n", target_.c_str());
        }
        Json::Value v(Json::objectValue);
        v["event"] = "pushed";
        v["to"] = target_;
        v["ok"] = finish_ == Ostrel::BaseTask::FINISHED_SUCCESS;
        // The event carries the outcome in Json mode for both success and failure.
        printer_.event(v);
    }

    CliContext& context_;
    ProgressPrinter& printer_;
    const std::string target_;
    std::unique_ptr<Ostrel::PushKeyTask> push_;
    std::atomic<int> finish_{0};
    bool reported_ = false;
};

int SendCommand::run()
{
    const Request request = readRequest();
    ProgressPrinter printer(context_.output);
    std::vector<std::wstring> paths;
    std::string reason;
    // Each path is checked before the context is prepared, so a wrong path fails at once.
    if (!checkPaths(paths, reason))
        return printer.fail(reason);
    if (!context_.prepare(reason))
        return printer.fail(reason);
    return send(request, paths, printer);
}

SendCommand::Request SendCommand::readRequest() const
{
    const CliOptions& o = context_.options;
    if (o.positional().empty())
        throw CliOptions::UsageError("send needs at least one PATH");
    Request r;
    r.target = o.value("to");
    // Without --to the mode defaults to direct, with it to hybrid; an unknown word maps to
    // MODE_NONE and is rejected.
    r.modeText = o.value("mode", r.target.empty() ? "direct" : "hybrid");
    r.mode = TransferMode::fromWord(r.modeText);
    if (r.mode == TransferTask::MODE_NONE)
        throw CliOptions::UsageError("--mode must be direct, upload or hybrid, not '" + r.modeText + "'");
    r.rate = static_cast<unsigned long>(o.bytes("limit-rate", 0));
    return r;
}

bool SendCommand::checkPaths(std::vector<std::wstring>& paths, std::string& reason) const
{
    for (const auto& p : context_.options.positional()) {
        boost::system::error_code ec;
        const fs::file_status st = fs::status(p, ec);
        // status follows links, so a link to a file or folder is accepted. reason starts empty,
        // and the first bad path ends the check.
        if (!fs::exists(st))
            reason = "no such file or folder: " + p;
        else if (!fs::is_directory(st) && !fs::is_regular_file(st))
            reason = "not a regular file or folder: " + p;
        else if (::access(p.c_str(), fs::is_directory(st) ? (R_OK | X_OK) : R_OK) != 0)
            reason = "cannot read " + p + " (permission denied)";
        if (!reason.empty())
            return false;
        // The path is made absolute and loses a trailing slash except on the root, so the engine
        // gets one form for each path.
        std::string absolute = fs::absolute(p).lexically_normal().string();
        if (absolute.size() > 1 && absolute.back() == '/')
            absolute.pop_back();
        paths.push_back(Ostrel::fromUtf8(absolute));
    }
    return true;
}

void SendCommand::announceKey(ProgressPrinter& printer, const Request& request, const std::wstring& key,
                              const Shared& shared, const std::string& link, int validity) const
{
    Json::Value v(Json::objectValue);
    v["event"] = "key";
    v["key"] = Ostrel::toUtf8(key);
    v["link"] = link.empty() ? Json::Value() : Json::Value(link);
    v["mode"] = request.modeText;
    v["expires_in"] = validity;
    v["files"] = Json::UInt64(shared.files);
    v["bytes"] = Json::UInt64(shared.bytes);
    printer.event(v);
    // The key and the receive hint are essential, so --quiet still shows them.
    printer.line("key: " + Ostrel::toUtf8(key), true);
    printer.line(describeShared(shared) + " \u2014 on the other device: trovanti-cli receive " + Ostrel::toUtf8(key),
                 true);
    // A browser can only fetch what the relay holds; a direct key's page just shows the key.
    if (request.mode == TransferTask::MODE_DIRECT)
        printer.line("for a link that opens in a browser, send with --mode upload");
    else if (!link.empty())
        printer.line("link: " + link, true);
    // A validity of 0 or less skips the line.
    if (validity > 0)
        printer.line("valid for " + HumanFormat::duration(validity) +
                     (request.mode == TransferTask::MODE_UPLOAD ? "; uploading to the relay..."
                                                                : "; waiting for the receiver..."));
}

int SendCommand::send(const Request& request, const std::vector<std::wstring>& paths, ProgressPrinter& printer)
{
    // The totals come from the command-line paths, not the converted ones, and are used only to
    // announce the key.
    const Shared shared = measure(context_.options.positional());
    CliUploadTask task(paths, request.mode, request.rate);
    TransferMonitor monitor(task.tap());
    TaskRunner runner(context_);
    std::mutex keyMutex;
    std::wstring key;
    KeyPush push(context_, printer, request.target);
    auto currentKey = [&] {
        std::lock_guard<std::mutex> lock(keyMutex);
        return key;
    };

    auto onEvent = [&](int state, int detail, const void* data) {
        printer.fileNotice(monitor.onEvent(state, detail, data), false);
        if (state != TransferTask::STATE_PREPARING || detail != TransferTask::PREPARING_UPDATED_KEY || !data)
            return;
        // The key comes in the event's data; the link and validity are read from the task at the
        // same moment.
        const std::wstring k = *static_cast<const std::wstring*>(data);
        const std::string link = boost::any_cast<std::string>(task.getValue(Ostrel::UploadTask::VALUE_LINK));
        const int validity = boost::any_cast<int>(task.getValue(Ostrel::UploadTask::VALUE_VALIDITY));
        {
            std::lock_guard<std::mutex> lock(keyMutex);
            // A repeated report of the same key is ignored, so it is announced once; a new key is
            // announced again.
            if (key == k)
                return;
            key = k;
        }
        announceKey(printer, request, k, shared, link, validity);
    };
    auto onTick = [&] {
        printer.progress(monitor.snapshot());
        // Ticks run the push so it starts soon after the key is known, while the transfer goes on.
        push.step(currentKey());
    };

    const TaskRunner::Result result = runner.run(task, onEvent, onTick);
    // A quick upload can end before the first tick; the key is pushed all the same.
    if (result.finish == Ostrel::BaseTask::FINISHED_SUCCESS)
        push.step(currentKey());
    // Settling before the summary puts the push result ahead of the closing line.
    push.settle(currentKey());
    // Taken before markComplete, this snapshot feeds the failure text.
    const TransferMonitor::Snapshot snap = monitor.snapshot();
    if (result.finish == Ostrel::BaseTask::FINISHED_SUCCESS) {
        monitor.markComplete(task.finalRoute(), task.finalEncrypted());
        printer.clearLine();
        printer.finish(monitor.snapshot(), false);
        FailureText::warnIfUnreported(task, context_.engine.apiUrl);
        return 0;
    }
    if (result.interrupted)
        return printer.fail("cancelled", 130);
    FailureText::Situation situation;
    // The key, empty when none was issued, lets the failure text mention it.
    situation.key = Ostrel::toUtf8(currentKey());
    situation.apiUrl = context_.engine.apiUrl;
    situation.listed = snap.listed;
    situation.moving = snap.moving;
    return printer.fail(FailureText::transfer(result, situation));
}
