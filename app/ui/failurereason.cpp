#include "ui/failurereason.h"

namespace {
// Engine error codes (ostrel/README.md, "Events").
enum {
    kWrongApiKey = 513,
    kWrongProtocol = 514,
    kServerNetwork = 515,
    kProxyAuthentication = 516,
    kRequiredLogin = 517,
    kServerAuthentication = 518,
    kTooManyRequests = 519,
    kFileNetwork = 522,
    kFileWrongProtocol = 523,
    kFileByPeer = 524,
    kNoKey = 532,           // receive: unknown key; send: nobody came before the key expired
    kNoDownloadPath = 533,  // receive; for a send: a file to send is gone
    kNoDiskSpace = 534,
    kUnsafeName = 535,
    kMoveFailed = 537,
};
}  // namespace

QString FailureReason::service(int code)
{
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

QString FailureReason::transfer(int code, Side side, const QString& key, const QDateTime& keyExpiry)
{
    const bool expired = keyExpiry.isValid() && keyExpiry <= QDateTime::currentDateTime();
    if (side == Receiving) {
        switch (code) {
        // The service answers alike for a key that never was and one that has run out; a key this
        // device already knew the lifetime of is named for what happened to it.
        case kNoKey: return expired ? tr("The Key(%1) Has Expired").arg(key) : tr("Invalid Key");
        case kNoDownloadPath: return tr("The Receive Folder Cannot Be Written");
        case kNoDiskSpace: return tr("Not Enough Disk Space In The Receive Folder");
        case kUnsafeName: return tr("A File Name Was Refused Because It Leads Outside The Receive Folder");
        case kMoveFailed: return tr("A Received File Could Not Be Put In Place");
        case kFileByPeer: return tr("The Sender Stopped The Transfer");
        default: break;
        }
    } else {
        switch (code) {
        case kNoKey: return tr("The Key(%1) Has Expired").arg(key);
        case kNoDownloadPath: return tr("A File To Send No Longer Exists");
        case kFileByPeer: return tr("The Receiver Stopped The Transfer");
        default: break;
        }
    }
    switch (code) {
    case kFileNetwork: return tr("The Connection To The Other Device Was Lost");
    case kFileWrongProtocol: return tr("The Other Device Gave An Answer That Is Not Understood");
    default: return service(code);
    }
}

QString FailureReason::stoppedByPeer(Side side)
{
    return side == Receiving ? tr("The Sender Stopped The Transfer") : tr("The Receiver Stopped The Transfer");
}
