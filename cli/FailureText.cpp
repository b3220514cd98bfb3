/*
 * Builds the one-line failure reason for a finished task from the Result's error flags and a
 * Situation describing what the command knew at that moment. transfer checks the errors of its
 * direction first, then falls back to common for service, key and credential faults. Failing
 * those, it infers a peer problem from how far the transfer got. Each sentence begins with a
 * phrase that ErrorCodes' table matches, so changing how a sentence opens changes the code a
 * script sees.
 */
#include "FailureText.h"

#include <cstdio>

#include <boost/any.hpp>

#include "common/HumanFormat.h"
#include "ostrel/AuthBaseTask.h"
#include "ostrel/DownloadTask.h"
#include "ostrel/FileUtil.h"
#include "ostrel/UploadTask.h"

using Ostrel::AuthBaseTask;
using Ostrel::BaseTask;
using Ostrel::DownloadTask;
using Ostrel::TransferTask;
using Ostrel::UploadTask;

namespace FailureText {

namespace {

// The host and port of a URL, as a certificate names it.
std::string hostOf(const std::string& url)
{
    const size_t start = url.find("://");
    const size_t from = start == std::string::npos ? 0 : start + 3;
    const size_t end = url.find('/', from);
    return url.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::string whenToRetry(const TaskRunner::Result& r)
{
    // A positive retryAfter is formatted by HumanFormat::duration; zero or less falls back to a
    // fixed phrase.
    return r.retryAfter > 0 ? "in " + HumanFormat::duration(r.retryAfter) : "in a minute";
}

std::string unreachable(const TaskRunner::Result& r, const std::string& apiUrl)
{
    const std::string head = "cannot reach the service at " + apiUrl;
    // Only the scheme picks the TlsMismatch sentence: over https a failed handshake suggests a
    // plain port, and over http a silent close suggests a TLS one.
    const bool https = apiUrl.compare(0, 8, "https://") == 0;
    switch (r.networkFailure) {
    case BaseTask::NetworkFailure::Untrusted:
        // This sentence opens with "the certificate of ", so ErrorCodes files it as tls_untrusted,
        // not service_unreachable like the other cases here.
        return "the certificate of the service at " + hostOf(apiUrl) + " is not trusted: " + r.networkFailureText +
               "; nothing was sent (if it comes from a private CA, name that CA with --ca-file)";
    case BaseTask::NetworkFailure::TlsMismatch:
        return https ? head + ": the TLS handshake failed (" + r.networkFailureText +
                           "); does it serve HTTPS on that port? (see --api-url)"
                     : head + ": it closed the connection without an answer (" + r.networkFailureText +
                           "); if it serves HTTPS, use an https:// --api-url";
    case BaseTask::NetworkFailure::NoHost: return head + ": its host name does not resolve (see --api-url)";
    case BaseTask::NetworkFailure::NoConnection:
        return head + ": nothing accepts connections there (is trovanti-service running? see --api-url)";
    case BaseTask::NetworkFailure::NoAnswer:
        return head + ": it did not answer in time (is it overloaded or stuck? see --api-url)";
    case BaseTask::NetworkFailure::ServerError:
        return head + ": it answered with a server error; try again " + whenToRetry(r);
    // Any other or unset failure kind gets only the generic hint.
    default: return head + " (is trovanti-service running? see --api-url)";
    }
}

// A receive is refused for the keys this device and address got wrong; anything else (sign-in,
// registration, new keys) for attempts of its own kind.
std::string tooManyRequests(const TaskRunner::Result& r, bool receiving)
{
    if (receiving)
        return "the service refuses lookups from this device for now (too many unknown keys were tried); try again " +
               whenToRetry(r);
    return "the service refuses this for now (too many attempts); try again " + whenToRetry(r);
}

}  // namespace

std::string common(const TaskRunner::Result& r, const std::string& apiUrl)
{
    // The first set flag names the cause, so a too-many-requests refusal wins over a network
    // failure flagged with it.
    if (r.hasError(BaseTask::ERROR_TOO_MANY_REQUESTS))
        return tooManyRequests(r, false);
    if (r.hasError(BaseTask::ERROR_SERVER_NETWORK))
        return unreachable(r, apiUrl);
    if (r.hasError(BaseTask::ERROR_WRONG_API_KEY))
        return "the service refused the application key (see --api-key)";
    if (r.hasError(BaseTask::ERROR_SERVER_WRONG_PROTOCOL))
        return "the service at " + apiUrl + " gave an answer that is not understood";
    if (r.hasError(BaseTask::ERROR_PROXY_AUTHENTICATION))
        return "the proxy asks for a user name and password";
    if (r.hasError(AuthBaseTask::ERROR_REQUIRED_LOGIN))
        return "this needs a signed-in user: run 'trovanti-cli login USER_ID' first";
    if (r.hasError(AuthBaseTask::ERROR_SERVER_AUTHENTICATION))
        return "the service rejected the credentials of this device or user";
    // Empty means none of these applied; transfer and the listen command test for it and add their
    // own fallback.
    return std::string();
}

std::string transfer(const TaskRunner::Result& r, const Situation& s)
{
    // Direction-specific flags are checked before common, so they are never shadowed by it. A
    // receive's too-many-requests gets the lookup wording instead of common's generic one.
    if (s.receiving) {
        if (r.hasError(BaseTask::ERROR_TOO_MANY_REQUESTS))
            return tooManyRequests(r, true);
        if (r.hasError(DownloadTask::ERROR_EXPIRED_KEY))
            return "expired key " + s.key + ": it ran out before it was received; ask the sender for a new one";
        if (r.hasError(DownloadTask::ERROR_NO_EXIST_KEY))
            return "unknown key " + s.key + ": it does not exist, has expired or was already received";
        if (r.hasError(DownloadTask::ERROR_FILE_NO_DOWNLOAD_PATH))
            return "receive folder not writable: cannot create " + s.folder;
        if (r.hasError(DownloadTask::ERROR_FILE_NO_DISK_SPACE))
            return "disk full: not enough free space in " + s.folder + " for the files (" +
                   (s.spaceNeeded > 0 ? HumanFormat::bytes(s.spaceNeeded) + " needed, " : std::string()) +
                   HumanFormat::bytes(Ostrel::File::availableSpace(s.folder)) + " free" +
                   (s.partialFiles > 0 ? "; partial files are kept)" : ")");
        if (r.hasError(DownloadTask::ERROR_FILE_NO_PERMISSION))
            return "receive folder not writable: permission denied in " + s.folder;
        if (r.hasError(DownloadTask::ERROR_FILE_READ_ONLY))
            return "receive folder not writable: " + s.folder + " is on a read-only file system";
        if (r.hasError(DownloadTask::ERROR_FILE_UNSAFE_NAME))
            return "refused a file whose name leads outside the receive folder, or through a file or link already "
                   "in it; the others were received";
        if (r.hasError(DownloadTask::ERROR_FILE_MOVE_FAILED))
            return "a received file could not be moved into place in " + s.folder +
                   "; its bytes are kept in the .trovanti file beside it";
    } else {
        if (r.hasError(UploadTask::ERROR_NO_EXIST_FILE))
            return "a file to send disappeared before the key was made";
        if (r.hasError(UploadTask::ERROR_NO_REQUEST))
            return "nobody received key " + s.key + " before it expired";
        if (r.hasError(TransferTask::ERROR_PEER_NO_DISK_SPACE))
            return "receiver cannot store the files: its disk is full";
        if (r.hasError(TransferTask::ERROR_PEER_NO_PERMISSION))
            return "receiver cannot store the files: permission denied in its receive folder";
        if (r.hasError(TransferTask::ERROR_PEER_READ_ONLY))
            return "receiver cannot store the files: its receive folder is on a read-only file system";
        if (r.hasError(TransferTask::ERROR_PEER_UNCONFIRMED))
            return "receiver never confirmed the files: they went out, but it did not say it stored them";
    }
    // Reached only when no flag of this direction matched.
    const std::string shared = common(r, s.apiUrl);
    if (!shared.empty())
        return shared;
    const std::string peer = s.receiving ? "sender" : "receiver";
    // A rerun resumes only from partial files, and only while the sender still offers the key.
    const std::string resume = s.receiving && s.partialFiles > 0
                                   ? "; partial files are kept: run the same command again to resume while the "
                                     "sender still offers the key"
                                   : "";
    // A receiver of a relayed key (upload set) hears that the sender abandoned its upload. Any
    // other peer failure reads as a lost route, with the resume hint when partial files exist.
    if (r.hasError(TransferTask::ERROR_FILE_BY_PEER))
        return s.receiving && s.upload ? "the sender gave up its upload before it was complete"
                                       : "no route to peer: the " + peer + " stopped answering or gave up" + resume;
    // Checked after the peer-error flag, so a peer that gave up is not worded as a plain cancel.
    if (r.finish == BaseTask::FINISHED_CANCEL)
        return "cancelled by the " + peer;
    if (r.hasError(TransferTask::ERROR_FILE_NETWORK))
        return "network error while moving the files";
    // With no flag left, progress decides: if bytes never moved the peer never connected;
    // otherwise the connection dropped midway.
    if (!s.moving)
        return "no route to peer: the " + peer + " did not connect" +
               (s.receiving ? " (is the sending side still running?)" : "");
    return "no route to peer: the connection to the " + peer + " was lost" + resume;
}

void warnIfUnreported(TransferTask& task, const std::string& apiUrl)
{
    // The value is read as a bool, and boost::any_cast throws bad_any_cast if the task stored
    // another type. Nothing is printed when the service was told.
    if (!boost::any_cast<bool>(task.getValue(TransferTask::VALUE_COMPLETION_UNREPORTED)))
        return;
    std::fprintf(stderr, "trovanti-cli: warning: every file arrived, but the service at %s could not be told\n",
                 apiUrl.c_str());
}

}  // namespace FailureText
