/*
 * Reports the state of a keyed transfer to the service and turns each reply into the next step.
 * update builds the JSON report, which includes the files, the black list, network details and
 * this server's TLS key, then sends it. readReply records what the service answered, rewrites file
 * URLs and, on "transfer", builds the channel, choosing passive or active and single or
 * multi-connection. cancel and setTransferSpeedLimit reach the current channel through
 * channelMutex_. routeFailed decides whether a peer that failed goes on the black list now or gets
 * one more round.
 */
#include "ostrel/TransferInfo.h"

#include <algorithm>
#include <ctime>
#include <thread>

#include "common/TransferUrl.h"
#include "ostrel/ActiveHttp.h"
#include "ostrel/ActiveMultiHttp.h"
#include "ostrel/HttpServer.h"
#include "ostrel/PeerTls.h"
#include "ostrel/JsonUtil.h"
#include "ostrel/NetworkInfo.h"
#include "ostrel/PassiveHttp.h"
#include "ostrel/PassiveMultiHttp.h"
#include "ostrel/StringUtil.h"
#include "ostrel/Transfer.h"

namespace Ostrel {

const char* const TransferInfo::STATE_NO_REQUEST = "no_request";
const char* const TransferInfo::STATE_WRONG_KEY = "wrong_key";
const char* const TransferInfo::STATE_FAIL = "fail";
const char* const TransferInfo::STATE_CANCEL = "cancel";
const char* const TransferInfo::STATE_COMPLETE = "complete";
const char* const TransferInfo::STATE_TRANSFER = "transfer";
const char* const TransferInfo::STATE_QUERY = "query";

namespace {
// Relay URLs carry this marker, and getTransferURL replaces it with the authority of the report
// path.
const char kPlaceholder[] = "{SERVER_IP}";
// Slack beyond the key's expiry for clocks that differ and for the service's own sweep.
constexpr int kReportTimeoutAfterExpiry = 600;
// The wait for a key's expiry is capped at two days.
constexpr int64_t kLongestReportWait = 2 * 24 * 3600;
}  // namespace

std::string uriAuthority(const std::string& url) { return TransferUrl::authority(url); }

TransferInfo::TransferInfo(bool direct) : direct_(direct)
{
    // A report may be held open by the service, so the low-speed abort is off and only the
    // whole-request timeout bounds it.
    lowSpeedTime = 0;
    timeout = kReportTimeoutAfterExpiry;
}

void TransferInfo::setReportDeadline(int64_t expiresEpochSeconds)
{
    // For a key expiring in 3600 s, timeout = 3600 + 600 = 4200. An expired key gives 600.
    // Anything beyond two days gives 172800 + 600.
    const int64_t left = expiresEpochSeconds - static_cast<int64_t>(std::time(nullptr));
    timeout =
        static_cast<int>(std::min<int64_t>(std::max<int64_t>(left, 0), kLongestReportWait)) + kReportTimeoutAfterExpiry;
}

TransferInfo::~TransferInfo() = default;

std::string TransferInfo::getTransferURL(const std::string& path, const std::string& url) const
{
    TransferUrl::Parts parts;
    // A path that does not split as a transfer URL leaves url unchanged. Otherwise every
    // occurrence of the marker is replaced, not just the first.
    if (!TransferUrl::split(path, parts))
        return url;
    const std::string authority = uriAuthority(path);
    std::string result;
    const size_t n = sizeof(kPlaceholder) - 1;
    size_t from = 0;
    for (;;) {
        const size_t at = url.find(kPlaceholder, from);
        if (at == std::string::npos)
            break;
        result.append(url, from, at - from);
        result += authority;
        from = at + n;
    }
    result.append(url, from, std::string::npos);
    return result;
}

void TransferInfo::addBlackList(const std::string& url)
{
    // Entries are keyed by authority, and a URL without one adds nothing.
    const std::string authority = uriAuthority(url);
    if (!authority.empty())
        blackList_.insert(authority);
}

void TransferInfo::completedFile(const std::wstring& name)
{
    // Only the first file with that name is marked. An unknown name is ignored.
    for (auto& file : remoteFiles_) {
        if (file.name == name) {
            file.completed = true;
            return;
        }
    }
}

void TransferInfo::setTransferSpeedLimit(unsigned long bytesPerSecond)
{
    // The limit is kept as well, because readReply applies speedLimit_ to each channel it builds
    // later.
    speedLimit_ = bytesPerSecond;
    std::lock_guard<std::mutex> lock(channelMutex_);
    if (channel_)
        channel_->setTransferSpeedLimit(bytesPerSecond);
}

void TransferInfo::cancel()
{
    // cancelled_ is set before the lock is taken. readReply checks it under that lock after
    // installing a channel, so a cancel that arrives while a channel is being built still reaches
    // it.
    cancelled_ = true;
    ServerInfo::cancel();
    std::lock_guard<std::mutex> lock(channelMutex_);
    if (channel_)
        channel_->cancel();
}

void TransferInfo::sleep(int seconds) const
{
    // Sleeps in one-second steps so a cancel ends the wait within a second.
    for (int i = 0; i < seconds && !isCancelled(); ++i)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

int TransferInfo::getDataRetry(const std::string& path, Json::Value& request, Json::Value& reply)
{
    int status = 0;
    // Up to three attempts, pausing 0, 1 and 2 s before each. A 2xx or 4xx answer ends the loop
    // because asking again would get the same answer. So does a transport failure from an
    // untrusted certificate. The last status is returned, or 0 if cancelled before the first
    // attempt.
    for (int attempt = 0; attempt < 3; ++attempt) {
        sleep(attempt);
        if (isCancelled())
            break;
        reply = Json::Value();
        status = getData(path, request, reply);
        if ((status >= 200 && status <= 299) || (status >= 400 && status <= 499))
            break;
        if (status == -1 && untrusted())
            break;
    }
    return status;
}

void TransferInfo::setAuthorization(const AuthTokenValue& token)
{
    // Only the device credentials are kept and the token fields are cleared. With authToken empty,
    // getData sends Basic authentication with the device id and password.
    reportToken_.deviceId = token.deviceId;
    reportToken_.devicePassword = token.devicePassword;
    reportToken_.userId.clear();
    reportToken_.userPassword.clear();
    reportToken_.authToken.clear();
}

std::string TransferInfo::update(const std::string& path, const std::wstring& key, const char* state,
                                 const std::vector<LocalFile>& files)
{
    Json::Value request(Json::objectValue);
    setJsonValue(request, "key", key);
    request["state"] = state;
    // The wish, not the last reply's value: a "query" answer carries no "parallel_transfer", and
    // reporting its default (false) would talk the service out of parallel connections.
    request["parallel_transfer"] = parallelWish_;
    if (direct_)
        request["mode"] = "direct";
    for (const auto& file : files) {
        Json::Value item(Json::objectValue);
        item["name"] = toUtf8(file.name);
        item["size"] = Json::UInt64(file.size);
        item["time"] = Json::Int(file.time);
        request["file"].append(item);
    }
    for (const auto& host : blackList_)
        request["black_list"].append(host);
    if (std::string(state) == STATE_FAIL && !failReason_.empty())
        request["reason"] = failReason_;
    NetworkInfo network;
    network.toJson(request);
    networkType_ = network.networkType;
    // Whoever fetches from or delivers to this device's server pins this key.
    const std::string serverKey = HttpServer::publicKeyHash();
    if (!serverKey.empty())
        request["tls_key"] = serverKey;

    // Reports always authenticate with reportToken_, whatever authTokenValue pointed to before.
    authTokenValue = &reportToken_;
    // Only a "transfer" report may wait silently for the other side; the others are answered at once,
    // so a silent service must not hold them (a "cancel" after Ctrl-C least of all).
    lowSpeedTime = std::string(state) == STATE_TRANSFER ? 0 : kDefaultLowSpeedTime;
    Json::Value reply;
    int status;
    // A cancel report is sent once, without retries, even after cancel(). Other states are not
    // sent at all once cancelled, and status stays 0.
    if (std::string(state) == STATE_CANCEL) {
        cancelFlag = false;
        status = getData(path, request, reply);
    } else {
        status = isCancelled() ? 0 : getDataRetry(path, request, reply);
    }
    lastStatus_ = status;
    // Only exactly 200 counts as success. Any other status, including other 2xx codes, yields
    // "fail" without reading the reply.
    if (status != 200)
        return STATE_FAIL;
    return readReply(path, state, reply);
}

void TransferInfo::routeFailed(const std::string& url, bool tlsRefused)
{
    // The first TLS refusal under a new peer key only remembers that key and defers, since the
    // peer may have restarted with a new one. readReply clears the deferral. If the next round
    // names the same key and is refused again, refusedKeyHash_ equals peerKeyHash_ and the route
    // is blacklisted.
    if (tlsRefused && refusalDeferred_)
        return;  // another file of the same round, at the same peer
    if (tlsRefused && !peerKeyHash_.empty() && peerKeyHash_ != refusedKeyHash_) {
        refusedKeyHash_ = peerKeyHash_;
        refusalDeferred_ = true;
        return;
    }
    addBlackList(url);
}

std::string TransferInfo::readReply(const std::string& path, const char* state, const Json::Value& reply)
{
    const std::string result = getJsonValue(reply, "state", "");
    retryAllowed_ = !getJsonValue(reply, "no_retry", false);
    // An absent peer_device_id keeps the previous value, and an absent parallel_number gives 5.
    peerDeviceId_ = getJsonValue(reply, "peer_device_id", peerDeviceId_.c_str());
    parallel_ = getJsonValue(reply, "parallel_transfer", false);
    parallelNumber_ = getJsonValue(reply, "parallel_number", 5);
    // The peer failed only when the service says "fail" to a report that was not itself "fail".
    peerFailed_ = result == STATE_FAIL && std::string(state) != STATE_FAIL;
    // Every round names the serving side's current key: a peer that restarted with a new one is
    // pinned by its new key at the next round.
    peerKeyHash_ = getJsonValue(reply, "peer_tls_key", "");
    refusalDeferred_ = false;
    peerFailReason_ = peerFailed_ ? getJsonValue(reply, "reason", "") : std::string();

    if (reply.isObject() && reply.isMember("file") && reply["file"].isArray()) {
        const Json::Value& list = reply["file"];
        // A "file" array replaces the whole list. When the array is absent, the previous list
        // stays. A missing or negative "sent" becomes 0.
        remoteFiles_.resize(list.size());
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            RemoteFile& file = remoteFiles_[i];
            const Json::Value& item = list[i];
            file.name = getJsonValue(item, "name", L"");
            file.url = getTransferURL(path, getJsonValue(item, "url", ""));
            file.size = getJsonValue(item, "size", 0ULL);
            file.time = getJsonValue(item, "time", 0);
            const long long sent = getJsonValue(item, "sent", -1LL);
            file.sent = sent < 0 ? 0 : static_cast<uint64_t>(sent);
        }
        // passive_ and relay_ change only when the list is non-empty. Relay is judged from the
        // first item's raw URL before the marker is replaced, and relay_ is never cleared here.
        if (!list.empty()) {
            passive_ = getJsonValue(reply, "passive", false);
            if (getJsonValue(list[0], "url", "").find(kPlaceholder) != std::string::npos)
                relay_ = true;
        }
    }

    if (result == STATE_TRANSFER) {
        // The start time is taken at the first transfer round only. The duration on "complete" is
        // measured from it, or is 0 if no transfer round came.
        if (!started_) {
            started_ = true;
            startTime_ = std::chrono::steady_clock::now();
        }
        std::unique_ptr<Transfer> channel;
        if (passive_ && parallel_)
            channel.reset(new PassiveMultiHttp());
        else if (passive_)
            channel.reset(new PassiveHttp());
        else if (parallel_)
            channel.reset(new ActiveMultiHttp());
        else
            channel.reset(new ActiveHttp());
        Transfer::TlsCheck check;
        check.caFile = caFile;
        // Only a direct peer with a valid key hash is pinned. A relay is checked against the
        // system CAs plus caFile.
        if (!relay_ && PeerTls::isHash(peerKeyHash_))
            check.pin = PeerTls::pinFor(peerKeyHash_);
        channel->setTlsCheck(check);
        // The connection counts as encrypted when the first file's rewritten URL is https.
        encrypted_ = !remoteFiles_.empty() && remoteFiles_[0].url.compare(0, 8, "https://") == 0;
        channel->setTransferSpeedLimit(speedLimit_);
        channel->setRetryTime(channelRetryTime_);
        // The channel is fully configured before it is published under the lock.
        std::lock_guard<std::mutex> lock(channelMutex_);
        channel_ = std::move(channel);
        if (cancelled_)
            channel_->cancel();
    } else if (result == STATE_COMPLETE) {
        duration_ =
            started_
                ? std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startTime_)
                      .count()
                : 0;
    } else if (result == STATE_CANCEL || result == STATE_FAIL) {
        // A "cancel" or "fail" reply drops the channel, so later cancels and limit changes reach
        // nothing.
        std::lock_guard<std::mutex> lock(channelMutex_);
        channel_.reset();
    }
    return result;
}

}  // namespace Ostrel
