/*
 * Maps a failure reason, as the commands word it, to a stable code by matching it against one
 * ordered table, and prints that same table as help. codeFor first strips a one-word "X failed: "
 * wrapper by recursing on the rest. It then returns the code of the first row whose text starts
 * the reason, or, for rows marked `anywhere`, appears in it. helpText walks the table in the same
 * order and prints each code once, because rows that share a code sit next to each other.
 */
#include "ErrorCodes.h"

namespace ErrorCodes {

namespace {

// One row of the table. `meaning` is read only by helpText, never by codeFor.
struct Entry {
    const char* code;
    const char* start;  // how the reason begins (or, with `anywhere`, a part of it)
    bool anywhere;
    const char* meaning;
};

// First match wins, so a longer start goes before a shorter one it begins with.
const Entry kTable[] = {
    {"usage", "usage:", false, "the command line is wrong (exit 2)"},
    {"service_unreachable", "cannot reach the service", false, "no answer from the service at --api-url"},
    {"tls_untrusted", "the certificate of ", false, "the service's HTTPS certificate did not verify (see --ca-file)"},
    {"service_answer", "the service at ", false, "the service answered something not understood"},
    {"api_key", "the service refused the application key", false, "wrong --api-key"},
    {"too_many_lookups", "the service refuses lookups", false, "too many unknown keys tried; wait and retry"},
    {"credentials", "the service rejected the credentials", false, "device or user credentials refused"},
    {"login_required", "this needs a signed-in user", false, "sign in first with 'login'"},
    {"proxy_auth", "the proxy asks", false, "the proxy wants a user name and password"},
    {"wrong_password", "wrong user id or password", false, "login refused"},
    {"user_taken", "the user id is taken", false, "register: choose another user id"},
    {"unknown_key", "unknown key", false, "the key does not exist, expired or was used"},
    {"partner_terms", " is a partner link share", true, "rerun with --accept-terms"},
    {"folder_not_writable", "receive folder not writable", false, "the receive folder cannot be written"},
    {"disk_full", "disk full", false, "not enough free space for the files"},
    {"unsafe_name", "refused a file whose name", false, "a sent name would leave the receive folder"},
    {"move_failed", "a received file could not be moved", false, "a finished file could not be put in place"},
    {"no_such_file", "no such file or folder", false, "a path to send does not exist"},
    {"not_a_file", "not a regular file or folder", false, "a path to send is a device, socket or pipe"},
    {"permission_denied", "cannot read ", false, "a path to send cannot be read"},
    {"file_vanished", "a file to send disappeared", false, "a file went away before the key was made"},
    {"key_expired", "nobody received key", false, "the key expired before anyone received it"},
    {"key_expired", "expired key ", false, "the key expired before anyone received it"},
    {"peer_disk_full", "receiver cannot store the files: its disk", false, "the receiver's disk is full"},
    {"peer_not_writable", "receiver cannot store the files", false, "the receiver may not write its receive folder"},
    {"peer_unconfirmed", "receiver never confirmed", false, "the files went out but the receiver never confirmed them"},
    {"peer_unreachable", "no route to peer", false, "the other device did not connect or stopped answering"},
    {"cancelled_by_peer", "cancelled by the ", false, "the other device cancelled"},
    {"cancelled", "cancelled", false, "stopped by Ctrl-C or a signal (exit 130)"},
    {"network", "network error", false, "the network failed while files moved"},
    {"settings", "cannot write ", false, "the settings in --data-dir cannot be written"},
    {"settings", "cannot create the data directory", false, "the settings in --data-dir cannot be written"},
};

}  // namespace

std::string codeFor(const std::string& reason)
{
    // "login failed: REASON" and the like carry the cause after the colon.
    const size_t failed = reason.find(" failed: ");
    // The reason is unwrapped only when " failed: " sits at its first blank, so the wrapper is a
    // single word; the phrase later in a reason leaves it whole. Example: "login failed: wrong
    // user id or password" recurses on the text after the 9 characters of " failed: " and yields
    // wrong_password.
    if (failed != std::string::npos && reason.find(' ') == failed)
        return codeFor(reason.substr(failed + 9));
    for (const auto& e : kTable) {
        const std::string part = e.start;
        // Rows other than `anywhere` compare a prefix, which is why order matters. For example,
        // "cancelled by the sender" stops at cancelled_by_peer before reaching the bare
        // "cancelled" row. Likewise, "receiver cannot store the files: its disk ..." stops at
        // peer_disk_full before peer_not_writable.
        if (e.anywhere ? reason.find(part) != std::string::npos : reason.compare(0, part.size(), part) == 0)
            return e.code;
    }
    // This catch-all has no table row; helpText adds it by hand so the help still lists it.
    return "failed";
}

std::string helpText()
{
    std::string text = "Error codes of --json \"error\" events (\"code\"; \"reason\" is for people):\n";
    // resize both pads and truncates, so a code longer than 21 characters would lose its tail. The
    // longest code now, service_unreachable, gives 21 columns and leaves the meaning starting at
    // column 24.
    auto row = [&](const std::string& code, const std::string& meaning) {
        std::string line = "  " + code;
        line.resize(23, ' ');
        text += line + meaning + "\n";
    };
    // `previous` holds the last code printed, so key_expired and settings, with two adjacent rows
    // each, are listed once with their first row's meaning.
    std::string previous;
    for (const auto& e : kTable) {
        if (previous != e.code)
            row(e.code, e.meaning);
        previous = e.code;
    }
    row("failed", "any other failure");
    return text;
}

}  // namespace ErrorCodes
