/*
 * Reads and writes the application's settings as INI keys in config/config.ini under the data
 * directory, through one QSettings made by init(). Each setter calls commit(), which syncs to disk
 * unless writes are deferred during init or held by a WriteHold until releaseWrites(). Getters
 * fall back to defaults when a key is absent or init() has not run. The API and push addresses
 * take TROVANTI_API_URL and TROVANTI_PUSH_URL first when those are set. Device and user passwords
 * pass through PasswordEncoder, and the launch-on-boot flag lives with LunchOnBoot rather than in
 * the file.
 */
#include "core/globalconfig.h"

#include <pwd.h>

#include <QDir>
#include <QEvent>
#include <QSettings>
#include <QUuid>

#include "core/cachepath.h"
#include "core/lunchonboot.h"
#include "core/passwordencoder.h"
#include "core/writablepathchecker.h"
#include "ostrel/Defaults.h"

namespace {

// QSettings writes its changes when it gets this event, which it posts to itself on a change.
class WriteHold : public QObject {
public:
    explicit WriteHold(QObject* settings) : QObject(settings) { settings->installEventFilter(this); }
    // Returning true eats only the write request, so changes stay in memory until the hold is
    // deleted; every other event passes on.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::UpdateRequest; }
};

}  // namespace

// These strings are the key names in config.ini; renaming one leaves the stored value behind under
// the old name.
const char* const GlobalConfig::kProfile = "PROFILE";
const char* const GlobalConfig::kDeviceId = "DEVID";
const char* const GlobalConfig::kDevicePassword = "DEVPASSWORD";
const char* const GlobalConfig::kUserId = "USERID";
const char* const GlobalConfig::kUserPassword = "USERPASSWORD";
const char* const GlobalConfig::kRecvPath = "RECVPATH";
const char* const GlobalConfig::kApiUrl = "APIURL";
const char* const GlobalConfig::kPushUrl = "PUSHURL";
const char* const GlobalConfig::kCaFile = "CAFILE";
const char* const GlobalConfig::kUpdateUrl = "UPDATEURL";
const char* const GlobalConfig::kOverWrite = "OVERWRITEFLAG";
const char* const GlobalConfig::kPreserveFileTime = "PRESERVEFILETIMEFLAG";
const char* const GlobalConfig::kDeskDiscover = "DESKDISCOVERFLAG";
const char* const GlobalConfig::kFirstStarted = "FIRSTSTARTEDFLAG";
const char* const GlobalConfig::kEnableTray = "ENABLETRAY";
const char* const GlobalConfig::kEnableContext = "ENABLECONTEXT";
const char* const GlobalConfig::kSelectFilePath = "SELECTFILEPATH";
const char* const GlobalConfig::kFileLog = "FILELOG";
const char* const GlobalConfig::kLastUserPutName = "LASTUSERPUTNAME";
const char* const GlobalConfig::kUuid = "UUID";
const char* const GlobalConfig::kNotiPopup = "NOTIPOPUP";
const char* const GlobalConfig::kUsageAnalytics = "USAGEANALYTICS";
const char* const GlobalConfig::kFirstInitPeerDevTable = "FIRSTINITPEERDEVTABLE";
const char* const GlobalConfig::kAddDeviceShareLink = "ADDDEVICESHARELINKKEY";
const char* const GlobalConfig::kDontShowFirewallAsk = "DONTSHOWFIREWALLASK";
const char* const GlobalConfig::kRunCount = "RUNCOUNT";
const char* const GlobalConfig::kUseIEProxy = "USE_IE_PROXY";
const char* const GlobalConfig::kShareLinkTermsAccepted = "SHARELINK_TERMS_ACCEPTED";
const char* const GlobalConfig::kProxyUserName = "PROXY_USERNAME";
const char* const GlobalConfig::kProxyPassword = "PROXY_PASSWORD";
const char* const GlobalConfig::kRawPrefix = "raw_";

std::atomic<bool> GlobalConfig::console_{false};
GlobalConfig* GlobalConfig::instance_ = nullptr;

GlobalConfig* GlobalConfig::instance()
{
    if (!instance_)
        instance_ = new GlobalConfig();
    return instance_;
}

void GlobalConfig::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

GlobalConfig::~GlobalConfig()
{
    delete settings_;  // writes pending changes
}

void GlobalConfig::init(bool holdWrites)
{
    // mkpath also makes any missing parents, so this works on a fresh data directory.
    const QString dir = CachePath::instance()->path() + "/config";
    QDir().mkpath(dir);
    delete settings_;
    // Deleting the old QSettings also deletes the WriteHold that is its child, so the pointer must
    // be cleared here or releaseWrites would delete it twice.
    writeHold_ = nullptr;
    settings_ = new QSettings(dir + "/config.ini", QSettings::IniFormat);

    // The overrides are read once per init: a variable set later is not seen, and before init both
    // overrides are empty.
    apiOverride_ = qEnvironmentVariable("TROVANTI_API_URL");
    pushOverride_ = qEnvironmentVariable("TROVANTI_PUSH_URL");

    // The start-up changes reach the disk in one write: every write is a flush, and a start that
    // wrote the file twice spent tens of milliseconds on it before the window could paint.
    deferWrites_ = true;
    // This flag is reset on every start, so its true default only shows before the first init.
    setAddDeviceShareLinkFlag(false);
    // The first start turns launch-on-boot on and records that it did, so later starts leave the
    // user's choice alone.
    if (!getFirstStartedFlag()) {
        LunchOnBoot::instance()->set(true);
        setFirstStartedFlag(true);
    }
    IncrementRunCount();
    // An unwritable stored path is dropped, so getRecvPath falls back to ~/Downloads, which it
    // creates.
    if (!WritablePathChecker::instance()->isWritable(getRecvPath()))
        remove(kRecvPath);
    // This is cleared before the final commit(), which skips the sync while deferWrites_ is set.
    // With holdWrites the hold is put in place first, so that commit is skipped too and the
    // changes wait for releaseWrites.
    deferWrites_ = false;
    if (holdWrites)
        writeHold_ = new WriteHold(settings_);
    commit();
}

void GlobalConfig::releaseWrites()
{
    // Deleting the filter object also removes it from the settings' filters, so the sync below and
    // later write requests go through.
    delete writeHold_;
    writeHold_ = nullptr;
    commit();
}

void GlobalConfig::commit()
{
    // No settings, a deferred start-up or a held write each make this a no-op; the values stay in
    // QSettings memory.
    if (settings_ && !deferWrites_ && !writeHold_)
        settings_->sync();
}

QString GlobalConfig::filePath() const { return settings_ ? settings_->fileName() : QString(); }

QString GlobalConfig::text(const char* key, const QString& fallback) const
{
    // An absent key gives the fallback, but a key stored as an empty string gives the empty
    // string: with APIURL= in the file and no override, getAPIUrl() returns "" rather than the
    // default.
    if (!settings_ || !settings_->contains(key))
        return fallback;
    return settings_->value(key).toString();
}

void GlobalConfig::setText(const char* key, const QString& value)
{
    if (!settings_)
        return;
    settings_->setValue(key, value);
    commit();
}

bool GlobalConfig::flag(const char* key, bool fallback) const
{
    if (!settings_)
        return fallback;
    // A value read from the file as text is converted by QVariant::toBool, under which only empty,
    // "0" and "false" read as false; an absent key reads as the fallback.
    return settings_->value(key, fallback).toBool();
}

void GlobalConfig::setFlag(const char* key, bool on)
{
    if (!settings_)
        return;
    settings_->setValue(key, on);
    commit();
}

void GlobalConfig::remove(const char* key)
{
    if (!settings_)
        return;
    settings_->remove(key);
    commit();
}

QString GlobalConfig::getProfile() const
{
    // A stored profile wins even when it is empty; only an absent key asks the system for one.
    if (settings_ && settings_->contains(kProfile))
        return settings_->value(kProfile).toString();
    return defaultProfile();
}

void GlobalConfig::setProfile(const QString& value) { setText(kProfile, value); }
QString GlobalConfig::getDeviceID() const { return text(kDeviceId); }
void GlobalConfig::setDeviceID(const QString& value) { setText(kDeviceId, value); }

// The file holds the encoded form written by setDevicePassowrd, and it is decoded on each read.
QString GlobalConfig::getDevicePassword() const { return PasswordEncoder::instance()->decode(text(kDevicePassword)); }

void GlobalConfig::setDevicePassowrd(const QString& value)
{
    setText(kDevicePassword, PasswordEncoder::instance()->encode(value));
}

QString GlobalConfig::getUserID() const { return text(kUserId); }
void GlobalConfig::setUserID(const QString& value) { setText(kUserId, value); }
void GlobalConfig::removeUserID() { remove(kUserId); }

QString GlobalConfig::getUserPassword() const { return PasswordEncoder::instance()->decode(text(kUserPassword)); }

void GlobalConfig::setUserPassword(const QString& value)
{
    setText(kUserPassword, PasswordEncoder::instance()->encode(value));
}

void GlobalConfig::removeUserPassword() { remove(kUserPassword); }

QString GlobalConfig::getRecvPath() const
{
    // The default creates ~/Downloads, so compute it only when nothing is stored.
    if (settings_ && settings_->contains(kRecvPath))
        return settings_->value(kRecvPath).toString();
    return defaultRecvPath();
}

void GlobalConfig::setRecvPath(const QString& value) { setText(kRecvPath, value); }

QString GlobalConfig::getAPIUrl() const
{
    // The environment override comes first, then the stored key, then the built-in default.
    return apiOverride_.isEmpty() ? text(kApiUrl, defaultAPIUrl()) : apiOverride_;
}

void GlobalConfig::setAPIUrl(const QString& value) { setText(kApiUrl, value); }

QString GlobalConfig::getCaFile() const { return text(kCaFile); }

QString GlobalConfig::getPushUrl() const
{
    return pushOverride_.isEmpty() ? text(kPushUrl, defaultPushUrl()) : pushOverride_;
}

void GlobalConfig::setPushUrl(const QString& value) { setText(kPushUrl, value); }
QString GlobalConfig::getUpdateURL() const { return text(kUpdateUrl, defaultUpdateURL()); }

QString GlobalConfig::getSelectFilePath() const { return text(kSelectFilePath, defaultSelectFilePath()); }

void GlobalConfig::setSelectFilePath(const QString& value) { setText(kSelectFilePath, value); }
QString GlobalConfig::getLastPutUserName() const { return text(kLastUserPutName); }
void GlobalConfig::setLastPutUserName(const QString& value) { setText(kLastUserPutName, value); }

QString GlobalConfig::getUUID()
{
    QString id = text(kUuid);
    // The id is made once and stored in brace form, so later calls return the same id; before
    // init, setText stores nothing and each call makes a new one.
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithBraces);
        setText(kUuid, id);
    }
    return id;
}

QString GlobalConfig::getProxyUserName() const { return text(kProxyUserName); }
void GlobalConfig::setProxyUserName(const QString& value) { setText(kProxyUserName, value); }
QString GlobalConfig::getProxyPassword() const { return text(kProxyPassword); }
void GlobalConfig::setProxyPassword(const QString& value) { setText(kProxyPassword, value); }

void GlobalConfig::saveRawValue(const QString& name, const QString& value)
{
    // The temporary UTF-8 array lives until the end of the full expression, so the pointer stays
    // valid for the setText call; the name "x" becomes the key "raw_x".
    setText((QString::fromLatin1(kRawPrefix) + name).toUtf8().constData(), value);
}

QString GlobalConfig::readRawValue(const QString& name) const
{
    return text((QString::fromLatin1(kRawPrefix) + name).toUtf8().constData());
}

// Takes the first comma field of the GECOS entry, so "Full Name,Room,Phone" gives "Full Name".
QString GlobalConfig::profileFromGecos(const QString& gecos) { return gecos.section(',', 0, 0); }

QString GlobalConfig::defaultProfile()
{
    // No USER gives an empty profile. A user without a passwd entry or GECOS field gets the user
    // name, while an empty GECOS field gives an empty profile.
    const QByteArray user = qgetenv("USER");
    if (user.isEmpty())
        return QString();
    const passwd* entry = getpwnam(user.constData());
    if (entry && entry->pw_gecos)
        return profileFromGecos(QString::fromLocal8Bit(entry->pw_gecos));
    return QString::fromLocal8Bit(user);
}

QString GlobalConfig::defaultRecvPath()
{
    const QString path = QDir::homePath() + "/Downloads";
    if (!QDir(path).exists())
        QDir().mkpath(path);
    return path;
}

QString GlobalConfig::defaultSelectFilePath() { return QDir::homePath(); }
QString GlobalConfig::defaultAPIUrl() { return QString::fromLatin1(Ostrel::Defaults::kApiUrl); }
QString GlobalConfig::defaultPushUrl() { return QString::fromLatin1(Ostrel::Defaults::kPushUrl); }

QString GlobalConfig::defaultUpdateURL()
{
    return QString("http://127.0.0.1:%1/desktop/osx/version.php").arg(Ostrel::Defaults::kServicePort);
}

// Absent keys read as these defaults: on for preserving file times, discovery, pop-ups, analytics,
// tray, context menu and the add-device share link, and off for the rest.
bool GlobalConfig::getOverWriteFlag() const { return flag(kOverWrite, false); }
void GlobalConfig::setOverWriteFlag(bool on) { setFlag(kOverWrite, on); }
bool GlobalConfig::getPreserveFileTimeFlag() const { return flag(kPreserveFileTime, true); }
void GlobalConfig::setPreserveFileTimeFlag(bool on) { setFlag(kPreserveFileTime, on); }
bool GlobalConfig::getDeskDiscoverableFlag() const { return flag(kDeskDiscover, true); }
void GlobalConfig::setDeskDiscoverableFlag(bool on) { setFlag(kDeskDiscover, on); }
bool GlobalConfig::getFirstStartedFlag() const { return flag(kFirstStarted, false); }
void GlobalConfig::setFirstStartedFlag(bool on) { setFlag(kFirstStarted, on); }
bool GlobalConfig::getNotiPopupFlag() const { return flag(kNotiPopup, true); }
void GlobalConfig::setNotiPopupFlag(bool on) { setFlag(kNotiPopup, on); }
bool GlobalConfig::getUsageAnalyticsFlag() const { return flag(kUsageAnalytics, true); }
void GlobalConfig::setUsageAnalyticsFlag(bool on) { setFlag(kUsageAnalytics, on); }
bool GlobalConfig::getEnableFileLogFlag() const { return flag(kFileLog, false); }
void GlobalConfig::setEnableFileLogFlag(bool on) { setFlag(kFileLog, on); }
bool GlobalConfig::getEnableTrayFlag() const { return flag(kEnableTray, true); }
void GlobalConfig::setEnableTrayFlag(bool on) { setFlag(kEnableTray, on); }
bool GlobalConfig::getEnableContextFlag() const { return flag(kEnableContext, true); }
void GlobalConfig::setEnableContextFlag(bool on) { setFlag(kEnableContext, on); }
bool GlobalConfig::getUseIEProxy() const { return flag(kUseIEProxy, false); }
void GlobalConfig::setUseIEProxy(bool on) { setFlag(kUseIEProxy, on); }
bool GlobalConfig::getShareLinkTermsAccepted() const { return flag(kShareLinkTermsAccepted, false); }
void GlobalConfig::setShareLinkTermsAccepted(bool on) { setFlag(kShareLinkTermsAccepted, on); }
bool GlobalConfig::getAddDeviceShareLinkFlag() const { return flag(kAddDeviceShareLink, true); }
void GlobalConfig::setAddDeviceShareLinkFlag(bool on) { setFlag(kAddDeviceShareLink, on); }
bool GlobalConfig::getDontShowFirewallAsk() const { return flag(kDontShowFirewallAsk, false); }
void GlobalConfig::setDontShowFirewallAsk(bool on) { setFlag(kDontShowFirewallAsk, on); }
bool GlobalConfig::getFirstInitPeerDevTable() const { return flag(kFirstInitPeerDevTable, false); }
void GlobalConfig::setFirstInitPeerDevTable(bool on) { setFlag(kFirstInitPeerDevTable, on); }

// This flag is not kept in the file: both calls go straight to LunchOnBoot.
bool GlobalConfig::getLaunchOnBootFlag() const { return LunchOnBoot::instance()->isSet(); }
void GlobalConfig::setLaunchOnBootFlag(bool on) { LunchOnBoot::instance()->set(on); }

// A missing or non-numeric value counts as 0, so the first start stores 1.
int GlobalConfig::getRunCount() const { return settings_ ? settings_->value(kRunCount, 0).toInt() : 0; }

void GlobalConfig::IncrementRunCount()
{
    if (!settings_)
        return;
    settings_->setValue(kRunCount, getRunCount() + 1);
    commit();
}

// Only the user id decides, so a stored password without an id reads as no user info.
bool GlobalConfig::containUserInfo() const { return !getUserID().isEmpty(); }

QString GlobalConfig::getIronUUID() const
{
    // The installer records this id in the Windows registry; Linux has no such store.
    return QString();
}
