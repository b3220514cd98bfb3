/*
 * Keeps a push listener running and reports each notification it delivers as one event and one
 * line. Each loop round builds a fresh listener task and runner. How the round ends decides
 * between exit, failure, and a restart after a pause. For a pushed key, the callback first looks
 * up who sent it and what it holds, waiting a bounded time, before printing.
 */
#include "ListenCommand.h"

#include <chrono>
#include <cstdio>

#include "ostrel/PushListenerTask.h"
#include "ostrel/StringUtil.h"
#include "CliContext.h"
#include "FailureText.h"
#include "KeyDetails.h"
#include "common/HumanFormat.h"
#include "ProgressPrinter.h"
#include "TaskRunner.h"

using Ostrel::PushListenerTask;

namespace {

// A listener that ends later than this after its start was working; it is started again.
constexpr int kHealthySeconds = 10;
// The restart message prints this in whole seconds.
constexpr int kRestartDelayMs = 5000;
// How long a pushed key's line waits for the name of the device that pushed it.
constexpr int kLookupWaitMs = 5000;

// Maps the notification kinds this command reports to their JSON action; nullptr makes the
// callback ignore any other kind. Both receive-key kinds share "recv_key".
const char* actionOf(int detail)
{
    switch (detail) {
    case PushListenerTask::NOTIFICATION_RECEIVE_KEY:
    case PushListenerTask::NOTIFICATION_RECEIVE_KEY_REALTIME: return "recv_key";
    case PushListenerTask::NOTIFICATION_REQUEST_UPLOAD: return "upload";
    case PushListenerTask::NOTIFICATION_REQUESTD_DOWNLOAD: return "download";
    case PushListenerTask::NOTIFICATION_PEER_RECEIVE_COMPLETEED: return "peer_recv_completed";
    default: return nullptr;
    }
}

}  // namespace

int ListenCommand::run()
{
    const CliOptions& o = context_.options;
    ProgressPrinter printer(context_.output);
    if (!o.positional().empty())
        throw CliOptions::UsageError("listen takes no arguments");
    std::string reason;
    if (!context_.prepare(reason))
        return printer.fail(reason);
    const bool once = o.has("once");
    auto onEvent = [&](int state, int detail, const void* data) {
        const char* action = actionOf(detail);
        if (state != PushListenerTask::STATE_NOTIFICATION || !action || !data)
            return;
        Json::Value v(Json::objectValue);
        v["event"] = "push";
        v["action"] = action;
        std::string text;
        // The type behind `data` depends on the kind: peer completion carries a ReceivedPeerInfo,
        // and the others a wide key string.
        if (detail == PushListenerTask::NOTIFICATION_PEER_RECEIVE_COMPLETEED) {
            const auto* info = static_cast<const PushListenerTask::ReceivedPeerInfo*>(data);
            v["key"] = Ostrel::toUtf8(info->key);
            v["peer_device_id"] = info->peerDeviceId;
            text = "received by " + info->peerDeviceId + ": key " + Ostrel::toUtf8(info->key);
        } else {
            const std::wstring wide = *static_cast<const std::wstring*>(data);
            const std::string key = Ostrel::toUtf8(wide);
            v["key"] = key;
            text = std::string(detail == PushListenerTask::NOTIFICATION_REQUEST_UPLOAD      ? "upload requested: "
                               : detail == PushListenerTask::NOTIFICATION_REQUESTD_DOWNLOAD ? "download requested: "
                                                                                            : "key: ") +
                   key;
            if (std::string(action) == "recv_key") {
                // Who pushed it and what it holds, so the user knows what accepting means.
                const KeyDetails details = KeyLookup(context_, wide).result(kLookupWaitMs);
                if (details.found) {
                    v["device_id"] = details.deviceId;
                    v["profile_name"] = details.profileName;
                    v["files"] = Json::UInt64(details.files);
                    v["bytes"] = Json::UInt64(details.bytes);
                    // A found key reads, for example, "key: 123456 from <sender>, 3 files, 2 MB —
                    // ... receive 123456", with "file" singular for one.
                    text += " from " + details.sender() + ", " + std::to_string(details.files) +
                            (details.files == 1 ? " file, " : " files, ") + HumanFormat::bytes(details.bytes) +
                            " \u2014 trovanti-cli receive " + key;
                }
            }
        }
        printer.event(v);
        printer.line(text, true);
    };

    if (!once && !printer.json())
        printer.line("listening for keys pushed to device " +
                     (context_.token.deviceId.empty() ? std::string("(new)") : context_.token.deviceId) +
                     "; Ctrl-C stops");
    for (bool first = true;; first = false) {
        PushListenerTask task(!once);
        TaskRunner runner(context_);
        const auto started = std::chrono::steady_clock::now();
        const TaskRunner::Result result = runner.run(task, onEvent);
        // An interruption during a round exits with 130, the shell's usual code for SIGINT.
        if (result.interrupted)
            return 130;
        // With --once only a successful finish exits 0; any other end fails below without a
        // restart.
        if (once) {
            if (result.finish == Ostrel::BaseTask::FINISHED_SUCCESS)
                return 0;
        }
        std::string why = FailureText::common(result, context_.engine.apiUrl);
        if (why.empty())
            why = "the push service ended the connection";
        // A first round that ends within 10 seconds is taken as a setup problem and ends the
        // command. A later round, or a first one that ran longer, is restarted. Example: a first
        // round ending after 3 s fails, while one ending after 60 s prints a warning and listens
        // again 5 s later.
        const bool healthy = std::chrono::steady_clock::now() - started > std::chrono::seconds(kHealthySeconds);
        if (once || (first && !healthy))
            return printer.fail(why);
        std::fprintf(stderr, "trovanti-cli: %s; listening again in %d s\n", why.c_str(), kRestartDelayMs / 1000);
        // pause returning false is handled like an interruption.
        if (!TaskRunner::pause(kRestartDelayMs))
            return 130;
    }
}
