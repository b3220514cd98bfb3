/*
 * Answers each engine option by reading the process-wide settings object at the moment of the
 * call, so a changed setting reaches the next task that reads its options. Some options are fixed
 * here and not read: parallel transfer, resuming incomplete files and watching received files are
 * on, the push id and region are empty, and the timeout and key type are zero.
 */
#include "task/option.h"

#include <QByteArray>
#include <QtGlobal>

#include "core/globalconfig.h"

namespace {
// Fetched on every call, not cached, so each option reflects the settings as they are now.
GlobalConfig* config() { return GlobalConfig::instance(); }
}  // namespace

std::string Option::getApiServer() { return config()->getAPIUrl().toStdString(); }
bool Option::isUsingProxyServer() { return config()->getUseIEProxy(); }
std::string Option::getProxyUserId() { return config()->getProxyUserName().toStdString(); }
std::string Option::getProxyPassword() { return config()->getProxyPassword().toStdString(); }
std::string Option::getCaFile() { return config()->getCaFile().toStdString(); }
std::string Option::getPushId() { return std::string(); }
std::wstring Option::getProfileName() { return config()->getProfile().toStdWString(); }
std::string Option::getPushServer() { return config()->getPushUrl().toStdString(); }
bool Option::isUsingParallelTransfer() { return true; }
int Option::getSaveToServerTimeout() { return 0; }
int Option::getKeyType() { return 0; }
std::string Option::getRegion() { return std::string(); }
bool Option::isWatchReceivedFile() { return true; }
// Inverted: with the overwrite flag on, duplicates are overwritten, so renaming holds only when it
// is off.
bool Option::isRenameOfDuplicated() { return !config()->getOverWriteFlag(); }
bool Option::isResumeOfIncompleted() { return true; }
bool Option::isPreserveOriginalTimeStamp() { return config()->getPreserveFileTimeFlag(); }
std::wstring Option::getDownloadPath() { return config()->getRecvPath().toStdWString(); }

// Stores the engine's own preferences in the same settings, key and value passed through
// untouched.
void Option::savePrefValue(const std::string& key, const std::string& value)
{
    config()->saveRawValue(QString::fromStdString(key), QString::fromStdString(value));
}

std::string Option::loadPrefValue(const std::string& key)
{
    return config()->readRawValue(QString::fromStdString(key)).toStdString();
}

std::string Option::getPartnerURL()
{
    // Only the variable's presence is checked, so it wins even when set to an empty value.
    if (qEnvironmentVariableIsSet("TROVANTI_PARTNER_URL"))
        return qgetenv("TROVANTI_PARTNER_URL").toStdString();
    return Ostrel::DownloadLinkSharingTask::Option::getPartnerURL();
}
