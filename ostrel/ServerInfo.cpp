#include "ostrel/ServerInfo.h"

#include <strings.h>

#include <memory>

#include <curl/curl.h>
#include <json/reader.h>
#include <json/writer.h>

#include "ostrel/AuthTokenValue.h"
#include "ostrel/Base64Util.h"
#include "ostrel/LogFunc.h"

namespace Ostrel {

namespace {

size_t collectBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

int checkCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const ServerInfo* info = static_cast<const ServerInfo*>(user);
    const bool cancelled = info->cancelFlag || (info->ownerCancelFlag && *info->ownerCancelFlag);
    return cancelled ? 1 : 0;
}

std::string compactJson(const Json::Value& request);

// Members whose values would let a reader of the log act as the user or the device.
const char* const kSecretMembers[] = {"password", "access_token", "refresh_token"};

std::string maskedJson(Json::Value value)
{
    if (value.isObject())
        for (const char* member : kSecretMembers)
            if (value.isMember(member))
                value[member] = "***";
    return compactJson(value);
}

// An answer as the log shows it: secrets masked; a body that is not JSON as it came.
std::string maskedAnswer(const std::string& text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors))
        return text;
    return maskedJson(parsed);
}

// Enough of a bearer token to tell two apart in the log, never enough to use it.
std::string tokenHint(const std::string& token)
{
    return token.size() > 12 ? token.substr(0, 6) + "..." : std::string("***");
}

// Picks the delta-seconds form of Retry-After out of the answer's headers (the date form is ignored).
size_t readRetryAfter(char* data, size_t size, size_t count, void* user)
{
    const size_t length = size * count;
    static const char kName[] = "retry-after:";
    const size_t n = sizeof(kName) - 1;
    if (length > n && strncasecmp(data, kName, n) == 0) {
        size_t i = n;
        while (i < length && (data[i] == ' ' || data[i] == '\t'))
            ++i;
        long value = 0;
        bool digits = false;
        while (i < length && data[i] >= '0' && data[i] <= '9' && value < 1000000) {
            value = value * 10 + (data[i] - '0');
            digits = true;
            ++i;
        }
        if (digits)
            *static_cast<int*>(user) = static_cast<int>(value);
    }
    return length;
}

std::string compactJson(const Json::Value& request)
{
    if (request.empty())
        return std::string();
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, request) + "\n";
}

bool mentionsProxyAuth(const std::string& text)
{
    return text.find("proxy") != std::string::npos &&
           (text.find("407") != std::string::npos || text.find("resolve") != std::string::npos);
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The requests of one thread (a task's) go out through one easy handle, kept between them: its
// connection to the service stays open, so a TLS handshake (and the loading of the CA store that
// comes with a new TLS context) happens once per thread instead of once per request. One per
// thread, since a libcurl handle must not be used by two threads at once.
class ThreadHandle {
public:
    ~ThreadHandle()
    {
        if (handle_)
            curl_easy_cleanup(handle_);
    }
    // A handle with default options; the kept one unless it is in use already.
    CURL* take()
    {
        if (busy_)
            return curl_easy_init();
        if (!handle_)
            handle_ = curl_easy_init();
        busy_ = handle_ != nullptr;
        return handle_;
    }
    // Back to defaults at once: the request's buffers, headers and callbacks are gone with it. The
    // open connection stays.
    void give(CURL* handle)
    {
        if (handle != handle_) {
            curl_easy_cleanup(handle);
            return;
        }
        curl_easy_reset(handle);
        busy_ = false;
    }

private:
    CURL* handle_ = nullptr;
    bool busy_ = false;
};

thread_local ThreadHandle threadHandle;

struct HandleReturn {
    void operator()(CURL* handle) const { threadHandle.give(handle); }
};

}  // namespace

bool ServerInfo::untrusted() const
{
    return lastCurlCode == CURLE_PEER_FAILED_VERIFICATION || lastCurlCode == CURLE_SSL_CACERT_BADFILE ||
           lastCurlCode == CURLE_SSL_PINNEDPUBKEYNOTMATCH || lastCurlCode == CURLE_SSL_ISSUER_ERROR;
}

int ServerInfo::getData(const std::string& url, Json::Value& request, Json::Value& response, bool noBody)
{
    std::unique_ptr<CURL, HandleReturn> curl(threadHandle.take());
    if (!curl)
        return 0;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    if (timeout > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(timeout));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (connectTimeout > 0)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout));
    if (lowSpeedTime > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(lowSpeedTime));
    }
    // Only HTTP(S): another scheme in a configured URL would talk to something that is not the service.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Verification stays on; an operator's private CA is added to the system's, never a way around it.
    if (!caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());

    std::string credential;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "User-Agent: ostrel/1.0");
    headers = curl_slist_append(headers, "Content-Type: application/json");
    if (!apiKey.empty())
        headers = curl_slist_append(headers, ("Ostrel-Key: " + apiKey).c_str());
    if (authTokenValue) {
        const AuthTokenValue& token = *authTokenValue;
        if (!token.authToken.empty()) {
            headers = curl_slist_append(headers, ("Authorization: Bearer " + token.authToken).c_str());
            credential = tokenHint(token.authToken);
        } else if (!token.deviceId.empty() && !token.devicePassword.empty()) {
            headers = curl_slist_append(
                headers, ("Authorization: Basic " + toBase64(token.deviceId + ":" + token.devicePassword)).c_str());
            credential = token.deviceId;
        }
    }
    for (const auto& header : extraHeaders)
        headers = curl_slist_append(headers, (header.first + ": " + header.second).c_str());
    std::unique_ptr<curl_slist, SlistDeleter> headerList(headers);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    if (taskTime != 0)
        request["task_time"] = Json::Value(static_cast<Json::UInt64>(taskTime));
    const std::string body = compactJson(request);
    if (!noBody) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }

    std::string text;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &text);
    retryAfter = 0;
    refusal.clear();
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, readRetryAfter);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &retryAfter);
    cancelFlag = false;
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, checkCancel);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);

    // Passwords the user typed and the tokens go to the service, never into the log.
    debugLog(format("[REQ] %1% [%3%] => %2%\n", url, maskedJson(request), credential));

    const CURLcode code = curl_easy_perform(h);
    lastCurlCode = static_cast<int>(code);
    lastError = code == CURLE_OK ? std::string() : errorText[0] ? std::string(errorText) : curl_easy_strerror(code);
    if (code != CURLE_OK) {
        // A proxy refusing a tunnel is a failure, not a status: the CONNECT answer code tells it too.
        long connectCode = 0;
        curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        const std::string detail = std::string(errorText) + " " + curl_easy_strerror(code);
        if (connectCode == 407 || code == CURLE_COULDNT_RESOLVE_PROXY || mentionsProxyAuth(detail)) {
            debugLog("proxy auth required\n");
            return -3;
        }
        debugLog(format("server failed: %1%\n", curl_easy_strerror(code)));
        return -1;
    }

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    debugLog(format("[RES] %1% (%3%) => %2%\n", url, maskedAnswer(text), status));
    if (status >= 200 && status <= 299 && !text.empty()) {
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value parsed;
        std::string errors;
        if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors))
            return -2;
        response = std::move(parsed);
    }
    if (status >= 400 && status <= 499 && !text.empty()) {
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value parsed;
        if (reader->parse(text.data(), text.data() + text.size(), &parsed, nullptr) && parsed.isObject() &&
            parsed["error"].isString())
            refusal = parsed["error"].asString();
    }
    if (status == 407)
        return -3;
    return static_cast<int>(status);
}

}  // namespace Ostrel
