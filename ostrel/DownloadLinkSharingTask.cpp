/*
 * Runs a link-sharing receive through a partner service instead of the service's file server.
 * updateKey gets the partner authorization key, from the option's preferences or else from the
 * service's key lookup, and hands it to the session through loadInfo. The session's update()
 * answers each transfer or query report by registering the device, logging in and fetching the
 * download list, then installs a multi-file HTTP channel for the listed URLs. Partner identity,
 * tokens and share server are kept in the option's preference store, so a later run can skip
 * registration. updateServer turns a partner failure recorded by the session into an error report
 * when the run fails.
 */
#include "ostrel/DownloadLinkSharingTask.h"

#include <cctype>

#include "common/TransferUrl.h"
#include "ostrel/ActiveMultiHttp.h"
#include "ostrel/JsonUtil.h"
#include "ostrel/LocalDeviceInfo.h"
#include "ostrel/LogFunc.h"
#include "ostrel/StringUtil.h"
#include "ostrel/URLEncodeUtil.h"

namespace Ostrel {

const char* const DownloadLinkSharingTask::LSTransferInfo::RCODE_EXPIRED_ACCESS = "4000400112";
const char* const DownloadLinkSharingTask::LSTransferInfo::RCODE_WRONG_KEY = "4000201016";

namespace {

const char kPrefAuthKey[] = "auth_key";
const char kPrefDeviceId[] = "device_id";
const char kPrefShareServer[] = "share_server";
const char kPrefUid[] = "velora_uid";
const char kPrefRefreshToken[] = "refresh_token";
const char kPrefAccessToken[] = "access_token";

// Strips every trailing slash, so that "/register" or "/download/..." can be appended without
// doubling it.
std::string withoutTrailingSlash(std::string url)
{
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

// Spaces are "%20" rather than "+" in a path segment.
std::string encodePathSegment(const std::wstring& text)
{
    // Sends the wide key through URLEncode and then rewrites each '+' it produced as "%20".
    std::string spaced;
    for (char c : URLEncode(text)) {
        if (c == '+')
            spaced += "%20";
        else
            spaced += c;
    }
    return spaced;
}

// Used for the ext_uid sent at registration, which carries the local device UID without its
// dashes.
std::string withoutDashes(const std::string& text)
{
    std::string result;
    for (char c : text)
        if (c != '-')
            result += c;
    return result;
}

}  // namespace

namespace {
// A partner that stops answering must not hold the task forever.
constexpr int kPartnerRequestTimeout = 60;

bool isHttpUrl(const std::string& url)
{
    std::string scheme = url.substr(0, url.find("://"));
    for (auto& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return url.find("://") != std::string::npos && (scheme == "http" || scheme == "https");
}
}  // namespace

DownloadLinkSharingTask::LSTransferInfo::LSTransferInfo() : TransferInfo(false)
{
    timeout = kPartnerRequestTimeout;
    lowSpeedTime = kDefaultLowSpeedTime;  // the partner answers at once; no long polls here
    // A cancel that lands just before a request starts still stops it.
    ownerCancelFlag = &cancelled_;
}

// Falls back to the built-in default both when there is no option and when the option returns an
// empty string.
std::string DownloadLinkSharingTask::LSTransferInfo::partnerURL() const
{
    const std::string configured = option_ ? option_->getPartnerURL() : std::string();
    return withoutTrailingSlash(configured.empty() ? std::string(Defaults::kPartnerUrl) : configured);
}

void DownloadLinkSharingTask::LSTransferInfo::savePrefValue(const std::string& name, const std::string& value)
{
    if (option_)
        option_->savePrefValue(name, value);
}

std::string DownloadLinkSharingTask::LSTransferInfo::loadPrefValue(const std::string& name)
{
    return option_ ? option_->loadPrefValue(name) : std::string();
}

void DownloadLinkSharingTask::LSTransferInfo::loadInfo(const std::string& authorizationKey, Option* option)
{
    // The option must outlive the session, which keeps only this pointer for its preference reads
    // and writes.
    option_ = option;
    // Any of these may come back empty; update() then registers or logs in before asking for the
    // list.
    shareServer_ = withoutTrailingSlash(loadPrefValue(kPrefShareServer));
    refreshToken_ = loadPrefValue(kPrefRefreshToken);
    accessToken_ = loadPrefValue(kPrefAccessToken);
    partnerUid_ = loadPrefValue(kPrefUid);
    authorizationKey_ = authorizationKey;
}

int DownloadLinkSharingTask::LSTransferInfo::registerDevice()
{
    // Registration sends only the authorization key; the Uid and token headers of an earlier call
    // are dropped here.
    extraHeaders.clear();
    extraHeaders["Authorization"] = authorizationKey_;

    Json::Value request(Json::objectValue);
    Json::Value& user = request["ext_user_info"];
    user["ext_uid"] = withoutDashes(LocalDeviceInfo().deviceUid);
    user["ext_did"] = deviceId_;
    user["ext_dvc_type"] = 5;
    user["ext_os_type"] = 10;
    request["pkg"]["pv"] = "0.0.1";
    request["pkg"]["vc"] = "001";

    const std::string base = partnerURL();
    Json::Value reply;
    // On failure nothing is stored or saved, so the cached identity stays as it was.
    const int status = getData(base + "/register", request, reply);
    if (status != 200)
        return status;
    partnerUid_ = getJsonValue(reply, "uid", "");
    refreshToken_ = getJsonValue(reply, "refresh_token", "");
    accessToken_ = getJsonValue(reply, "access_token", "");
    if (reply.isObject() && reply["urls"].isArray() && !reply["urls"].empty()) {
        const Json::Value& first = reply["urls"][0];
        // Missing fields take "https", the host of the registration base and port 443, so a urls
        // entry holding only an address still yields a full base.
        shareServer_ =
            format("%1%://%2%:%3%", getJsonValue(first, "scheme", "https"),
                   getJsonValue(first, "address", TransferUrl::host(base).c_str()), getJsonValue(first, "port", 443));
    }
    // Neither named nor stored: the registration host serves the shares too.
    if (shareServer_.empty())
        shareServer_ = base;
    // All four values are saved even when empty, replacing what an earlier run stored.
    savePrefValue(kPrefUid, partnerUid_);
    savePrefValue(kPrefRefreshToken, refreshToken_);
    savePrefValue(kPrefAccessToken, accessToken_);
    savePrefValue(kPrefShareServer, shareServer_);
    return status;
}

int DownloadLinkSharingTask::LSTransferInfo::login()
{
    // The refresh token, not the access token, authorizes this call.
    extraHeaders.clear();
    extraHeaders["Authorization"] = authorizationKey_;
    extraHeaders["Uid"] = partnerUid_;
    extraHeaders["Refresh-Token"] = refreshToken_;
    Json::Value request(Json::objectValue);
    Json::Value reply;
    const int status = getData(shareServer_ + "/authorization", request, reply);
    if (status == 200) {
        accessToken_ = getJsonValue(reply, "access_token", "");
        savePrefValue(kPrefAccessToken, accessToken_);
    } else if (status == 400) {
        // The partner no longer knows this identity: register again on the next attempt.
        partnerUid_.clear();
        refreshToken_.clear();
    }
    return status;
}

std::string DownloadLinkSharingTask::LSTransferInfo::update(const std::string&, const std::wstring& key,
                                                            const char* state, const std::vector<LocalFile>&)
{
    const std::string requested = state;
    // Only "transfer" and "query" reach the partner; any other state is echoed back unchanged, and
    // "complete" also records how long the run took since the first list arrived.
    if (requested != STATE_TRANSFER && requested != STATE_QUERY) {
        if (requested == STATE_COMPLETE && started_)
            duration_ =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startTime_)
                    .count();
        return requested;
    }

    // The partner gets neither the service's application key nor its credentials.
    deviceId_ = reportToken_.deviceId;
    // The device id is taken from reportToken_ before it is cleared, since registration still
    // sends it as ext_did.
    apiKey.clear();
    authTokenValue = nullptr;
    reportToken_.deviceId.clear();
    reportToken_.devicePassword.clear();
    taskTime = 0;

    // A second pass lets a cleared identity or token be renewed; for example login answers 400,
    // uid and refresh token are cleared, and the next pass registers again and logs in anew.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (isCancelled())
            break;
        // Reset on each pass, so only the last pass's failure is reported.
        partnerFailure_ = 0;
        // A missing share server, uid or refresh token means this device has no usable identity
        // yet.
        if (shareServer_.empty() || partnerUid_.empty() || refreshToken_.empty()) {
            const int status = registerDevice();
            if (status != 200) {
                debugLog(format("partner registration failed: %1%\n", status));
                // A status of -1 or 0 means no answer arrived, which updateServer reports as a
                // network error.
                partnerFailure_ = (status == -1 || status == 0) ? -1 : status;
                if (status == 429)
                    break;
                continue;
            }
        }
        if (accessToken_.empty()) {
            const int status = login();
            if (status != 200) {
                debugLog(format("partner login failed: %1%\n", status));
                partnerFailure_ = (status == -1 || status == 0) ? -1 : status;
                if (status == 429)
                    break;
                continue;
            }
        }
        std::string result;
        // On success the requested state goes back, telling the caller the transfer may start.
        if (fetchDownloadList(key, result))
            return requested;
        // Holds "wrong_key" only; returned at once because a second pass cannot fix an unknown
        // key.
        if (!result.empty())
            return result;
        if (partnerFailure_ == 429)
            break;
    }
    return STATE_FAIL;
}

bool DownloadLinkSharingTask::LSTransferInfo::fetchDownloadList(const std::wstring& key, std::string& result)
{
    // The access token authorizes the list request; the refresh token is left out.
    extraHeaders.clear();
    extraHeaders["Authorization"] = authorizationKey_;
    extraHeaders["Uid"] = partnerUid_;
    extraHeaders["Access-Token"] = accessToken_;

    // Only characters below 128 are upper-cased; others pass through unchanged.
    std::wstring upper = key;
    for (auto& c : upper)
        if (c < 128)
            c = static_cast<wchar_t>(std::toupper(static_cast<int>(c)));
    Json::Value request(Json::objectValue);
    Json::Value reply;
    const int status = getData(shareServer_ + "/download/" + encodePathSegment(upper), request, reply, true);
    // Recorded so that update() stops retrying and updateServer reports the wait.
    if (status == 429) {
        // Held back for unknown keys or wrong secrets from here: asking again now only waits longer.
        partnerFailure_ = status;
        return false;
    }
    const std::string rcode = getJsonValue(reply, "rcode", "");
    // Clearing the token makes the next pass in update() log in again before asking once more.
    if (status == 400 || rcode == RCODE_EXPIRED_ACCESS)
        accessToken_.clear();
    if (rcode == RCODE_WRONG_KEY) {
        result = STATE_WRONG_KEY;
        return false;
    }
    // Any other refusal leaves result empty, so update() tries one more pass.
    if (status != 200 || !reply.isObject() || !reply.isMember("contents") || !reply["contents"].isArray())
        return false;

    const Json::Value& contents = reply["contents"];
    // The byte channel would follow any scheme it knows, local files included.
    for (const auto& item : contents) {
        // Every URL is checked before remoteFiles_ is touched, so a refused list leaves the
        // earlier list in place.
        const std::string url = getJsonValue(item, "original", "");
        if (!isHttpUrl(url)) {
            debugLog(format("partner file URL refused: %1%\n", url));
            return false;
        }
    }
    const std::vector<RemoteFile> previous = remoteFiles_;
    // Matching is by position: if the earlier list held "a" of 10 bytes as completed and the new
    // one starts with "a" of 10 bytes, that entry stays completed with 10 bytes sent.
    remoteFiles_.assign(contents.size(), RemoteFile());
    for (Json::ArrayIndex i = 0; i < contents.size(); ++i) {
        RemoteFile& file = remoteFiles_[i];
        file.name = getJsonValue(contents[i], "name", L"");
        file.url = getJsonValue(contents[i], "original", "");
        file.size = getJsonValue(contents[i], "size", 0ULL);
        // A file this device already finished stays finished: fetching it again would leave a second
        // copy under its temporary name.
        if (i < previous.size() && previous[i].completed && previous[i].name == file.name &&
            previous[i].size == file.size) {
            file.completed = true;
            file.sent = file.size;
        }
    }
    // The start time is set only once, so a later list does not restart the duration measured for
    // "complete".
    if (!started_) {
        started_ = true;
        startTime_ = std::chrono::steady_clock::now();
    }
    parallel_ = true;
    installChannel();
    return true;
}

void DownloadLinkSharingTask::LSTransferInfo::installChannel()
{
    // The channel is built and given the speed limit before the lock, which then covers only the
    // swap.
    std::unique_ptr<Transfer> channel(new ActiveMultiHttp());
    channel->setTransferSpeedLimit(speedLimit_);
    std::lock_guard<std::mutex> lock(channelMutex_);
    channel_ = std::move(channel);
    // A cancel that came before the swap would have reached only the old channel, so the new one
    // is cancelled here.
    if (cancelled_)
        channel_->cancel();
}

// The session member is only referred to here, not used, before it is constructed.
DownloadLinkSharingTask::DownloadLinkSharingTask(const std::wstring& key, const std::wstring& directory)
    : DownloadTask(session_, key, directory)
{
    // With resume_ off, DownloadTask takes up no partial or already-present files and skips its
    // query-first pass.
    resume_ = false;
}

DownloadLinkSharingTask::~DownloadLinkSharingTask() { stopRun(); }

void DownloadLinkSharingTask::setOptionValues(BaseTask::Option* option)
{
    DownloadTask::setOptionValues(option);
    // Set again after the base class has read the option, so the option's resume choice never
    // applies here.
    resume_ = false;
    if (auto* own = dynamic_cast<DownloadLinkSharingTask::Option*>(option))
        option_ = own;
}

int DownloadLinkSharingTask::updateServer()
{
    const int r = DownloadTask::updateServer();
    // A partner that cannot be reached or turns this device away is the reason the run ends; say so
    // instead of ending without a word.
    const int failure = session_.partnerFailure();
    // Nothing is reported when the run succeeded, was cancelled or saw no partner failure.
    if (r != 200 && failure == 429 && !isCancelled()) {
        // Says when the partner takes this device again, as its Retry-After said.
        reportServerFailure(failure, session_);
    } else if (r != 200 && failure != 0 && !isCancelled()) {
        // -1 means the partner gave no answer; any other recorded status is reported as the peer
        // refusing the files.
        const int detail =
            failure == -1 ? static_cast<int>(ERROR_SERVER_NETWORK) : static_cast<int>(ERROR_FILE_BY_PEER);
        progress(STATE_ERROR, detail);
    }
    return r;
}

int DownloadLinkSharingTask::updateKey()
{
    progress(STATE_PREPARING, PREPARING_REQUEST_KEY);
    // Cached values from an earlier run spare the service lookup.
    if (option_) {
        authorizationKey_ = option_->loadPrefValue(kPrefAuthKey);
        peerDeviceId_ = option_->loadPrefValue(kPrefDeviceId);
    }
    if (authorizationKey_.empty()) {
        Json::Value request(Json::objectValue);
        Json::Value response;
        const int r = getServerData(getApiPath("key/search", encodePathSegment(key_)), request, response);
        // Both an unknown key and a key that is not link-sharing end the run as a missing key.
        if (r == 404 || (r == 200 && !getJsonValue(response, "is_link_sharing", false))) {
            progress(STATE_ERROR, ERROR_NO_EXIST_KEY);
            return 404;
        }
        // Without an answer there is no authorization key, and the partner would only refuse.
        if (r != 200)
            return r;
        // Saved even when empty; such a key skips no later lookup, since the lookup runs whenever
        // the loaded key is empty.
        authorizationKey_ = getJsonValue(response, "authz_key", "");
        peerDeviceId_ = getJsonValue(response, "device_id", "");
        if (option_) {
            option_->savePrefValue(kPrefAuthKey, authorizationKey_);
            option_->savePrefValue(kPrefDeviceId, peerDeviceId_);
        }
    }
    // MODE_UPLOAD makes relayCarried() report the transfer as relayed.
    mode_ = MODE_UPLOAD;
    // Must come after the key is known: loadInfo reads the preferences and stores the
    // authorization key the partner calls need.
    session_.loadInfo(authorizationKey_, option_);
    progress(STATE_PREPARING, PREPARING_UPDATED_KEY, &key_);
    return 200;
}

}  // namespace Ostrel
