#include "ui/failurereason.h"

#include "task/taskdetail.h"

namespace {
// The engine's error codes by the task that posts them (task/taskdetail.h).
enum {
    kWrongApiKey = TaskDetail::WrongApiKey,
    kWrongProtocol = TaskDetail::WrongProtocol,
    kServerNetwork = TaskDetail::ServerNetwork,
    kProxyAuthentication = TaskDetail::ProxyAuthentication,
    kRequiredLogin = TaskDetail::RequiredLogin,
    kServerAuthentication = TaskDetail::ServerAuthentication,
    kTooManyRequests = TaskDetail::TooManyRequests,
    kFileNetwork = TaskDetail::FileNetwork,
    kFileWrongProtocol = TaskDetail::FileWrongProtocol,
    kFileByPeer = TaskDetail::FileByPeer,
    kPeerNoDiskSpace = TaskDetail::PeerNoDiskSpace,  // send, after kFileByPeer: why the receiver failed
    kPeerNoPermission = TaskDetail::PeerNoPermission,
    kPeerReadOnly = TaskDetail::PeerReadOnly,
    kPeerUnconfirmed = TaskDetail::PeerUnconfirmed,
};
}  // namespace

QString FailureReason::waitText(const RetryAfter& retry)
{
    const qint64 seconds = retry.wait().count();
    // Exact seconds up to a minute and a half, then whole minutes (rounded up, so that trying
    // at the time named works), beyond an hour and a half whole hours.
    if (seconds < 90)
        return tr("%n second(s)", nullptr, int(seconds));
    if (seconds < 90 * 60)
        return tr("%n minute(s)", nullptr, int((seconds + 59) / 60));
    return tr("%n hour(s)", nullptr, int((seconds + 3599) / 3600));
}

QString FailureReason::service(int code, const RetryAfter& retry)
{
    if (retry.isKnown()) {
        // Only an answer of the service carries a Retry-After: among the network errors, that is
        // a busy service (503).
        if (code == kTooManyRequests)
            return tr("Too many attempts. Try again in %1.").arg(waitText(retry));
        if (code == kServerNetwork)
            return tr("The service is busy. Try again in %1.").arg(waitText(retry));
    }
    switch (code) {
    case kWrongApiKey: return tr("The Service Refused This Application");
    case kWrongProtocol: return tr("The Service Gave An Answer That Is Not Understood");
    case kServerNetwork: return tr("Network Error");
    case kProxyAuthentication: return tr("The Proxy Asks For A User Name And Password");
    case kRequiredLogin: return tr("Please Log In First");
    case kServerAuthentication: return tr("The Service Refused The Credentials Of This Device");
    case kTooManyRequests: return tr("Too Many Attempts, Please Try Again Later");
    default: return QString();
    }
}

QString FailureReason::transfer(int code, Side side, const QString& key, const QDateTime& keyExpiry,
                                const RetryAfter& retry)
{
    const bool expired = keyExpiry.isValid() && keyExpiry <= QDateTime::currentDateTime();
    if (side == Receiving) {
        switch (code) {
        // A key this device already knew the lifetime of is named for what happened to it; the
        // service says so of one it remembers running out (ExpiredKey follows).
        case TaskDetail::UnknownKey: return expired ? tr("The Key(%1) Has Expired").arg(key) : tr("Invalid Key");
        case TaskDetail::ExpiredKey: return tr("The Key(%1) Has Expired").arg(key);
        case TaskDetail::NoDownloadPath: return tr("The Receive Folder Cannot Be Written");
        case TaskDetail::NoDiskSpace: return tr("Not Enough Disk Space In The Receive Folder");
        case TaskDetail::UnsafeName: return tr("A File Name Was Refused Because It Leads Outside The Receive Folder");
        case TaskDetail::MoveFailed: return tr("A Received File Could Not Be Put In Place");
        case TaskDetail::NoPermission: return tr("Cannot Write To The Receive Folder: No Permission");
        case TaskDetail::ReadOnly: return tr("Cannot Write To The Receive Folder: It Is Read-Only");
        case kFileByPeer: return tr("The Sender Stopped The Transfer");
        default: break;
        }
    } else {
        switch (code) {
        case TaskDetail::KeyNotTaken: return tr("The Key(%1) Has Expired").arg(key);
        case TaskDetail::FileGone: return tr("A File To Send No Longer Exists");
        case kFileByPeer: return tr("The Receiver Stopped The Transfer");
        case kPeerNoDiskSpace: return tr("The Receiver Could Not Store The Files: Disk Full");
        case kPeerNoPermission: return tr("The Receiver Could Not Store The Files: No Permission");
        case kPeerReadOnly: return tr("The Receiver Could Not Store The Files: Read-Only");
        case kPeerUnconfirmed: return tr("The Receiver Never Confirmed The Files");
        default: break;
        }
    }
    switch (code) {
    case kFileNetwork: return tr("The Connection To The Other Device Was Lost");
    case kFileWrongProtocol: return tr("The Other Device Gave An Answer That Is Not Understood");
    default: return service(code, retry);
    }
}

QString FailureReason::stoppedByPeer(Side side)
{
    return side == Receiving ? tr("The Sender Stopped The Transfer") : tr("The Receiver Stopped The Transfer");
}
