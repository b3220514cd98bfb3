/*
 * Wraps libcurl's easy interface for the service tests: request, putStream and getStream each fill
 * a Transfer and hand it to perform, which sets up one easy handle, runs it to the end on the
 * calling thread and returns the collected Result. Callbacks fill that Transfer as curl calls
 * them: onBody keeps or forwards body pieces, onHeader records headers, and onRead pulls upload
 * bytes. Client builds the service's JSON API on top, adding the key header and Basic or Bearer
 * authorization. The source address is per thread and the CA file is process-wide; each perform
 * reads both.
 */
#include "TestHttp.h"

#include <curl/curl.h>

#include <memory>
#include <stdexcept>

#include "common/Base64.h"

namespace TestHttp {

namespace {

// thread_local, so threads sending from different loopback addresses each keep their own setting.
thread_local std::string sourceAddress;
std::string caFile;

// Per-request state given to every callback as curl's user pointer; consume and produce stay empty
// unless a stream function sets them.
struct Transfer {
    Result result;
    std::function<void(const char*, size_t)> consume;
    std::function<size_t(char*, size_t)> produce;
};

// Returning anything other than size * n makes curl abort the transfer, so every piece is reported
// as taken.
size_t onBody(char* data, size_t size, size_t n, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    if (t->consume)
        t->consume(data, size * n);
    else
        t->result.body.append(data, size * n);
    return size * n;
}

// Curl also calls this for the status line and the blank closing line; lines without a colon are
// skipped. "Content-Type: text/html\r\n" becomes "content-type" = "text/html". A header sent twice
// keeps its last value.
size_t onHeader(char* data, size_t size, size_t n, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    std::string line(data, size * n);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (auto& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' '))
            value.erase(0, 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
            value.pop_back();
        t->result.headers[name] = value;
    }
    return size * n;
}

// Only reached when streamLength >= 0, which only putStream passes, so produce is set; returning 0
// ends the upload.
size_t onRead(char* buffer, size_t size, size_t n, void* user)
{
    return static_cast<Transfer*>(user)->produce(buffer, size * n);
}

Result perform(const std::string& method, const std::string& url, const std::string* body, Transfer& t,
               const Headers& headers, long timeoutSeconds, int64_t streamLength)
{
    CURL* curl = curl_easy_init();
    if (!curl)
        throw std::runtime_error("curl_easy_init failed");
    curl_slist* list = nullptr;
    for (const auto& h : headers)
        list = curl_slist_append(list, h.c_str());
    // An empty "Expect:" removes the 100-continue header curl adds to uploads, so the body goes
    // out without waiting for an interim answer.
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The "host!" prefix makes curl take the value as an address, not as an interface name.
    const std::string source = "host!" + sourceAddress;
    if (!sourceAddress.empty())
        curl_easy_setopt(curl, CURLOPT_INTERFACE, source.c_str());
    if (!caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    // Keeps curl from using signals for its timeouts, which matters with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    // A stream length selects an upload, which curl sends as PUT whatever `method` says; -1 means
    // an ordinary request.
    if (streamLength >= 0) {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &onRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, &t);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(streamLength));
    } else if (method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);  // no body follows, whatever Content-Length says
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (body) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        }
    }
    // On any curl failure (timeout, refused connection) the status stays 0.
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &t.result.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return t.result;
}

}  // namespace

// Malformed text gives a null value instead of throwing, so callers' isObject or size checks fail.
Json::Value parse(const std::string& text)
{
    Json::Value v;
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    std::string errors;
    if (!r->parse(text.data(), text.data() + text.size(), &v, &errors))
        return Json::Value();
    return v;
}

void setSourceAddress(const std::string& address) { sourceAddress = address; }

void setCaFile(const std::string& path) { caFile = path; }

Json::Value Result::json() const { return parse(body); }

Result request(const std::string& method, const std::string& url, const std::string& body, const Headers& headers,
               long timeoutSeconds)
{
    Transfer t;
    // A GET sends no body, whatever `body` holds.
    return perform(method, url, method == "GET" ? nullptr : &body, t, headers, timeoutSeconds, -1);
}

Result putStream(const std::string& url, uint64_t length, const std::function<size_t(char*, size_t)>& produce,
                 const Headers& headers)
{
    Transfer t;
    t.produce = produce;
    // Streams get a fixed 300-second limit instead of the 30-second default of request.
    return perform("PUT", url, nullptr, t, headers, 300, static_cast<int64_t>(length));
}

Result getStream(const std::string& url, const std::function<void(const char*, size_t)>& consume,
                 const Headers& headers)
{
    Transfer t;
    t.consume = consume;
    return perform("GET", url, nullptr, t, headers, 300, -1);
}

std::string basic(const std::string& id, const std::string& password)
{
    const std::string out = Base64::encode(id + ":" + password);
    return "Authorization: Basic " + out;  // no "=" padding, as the client sends it
}

static std::string compact(const Json::Value& v)
{
    Json::StreamWriterBuilder b;
    // Empty indentation writes the JSON on one line.
    b["indentation"] = "";
    return Json::writeString(b, v);
}

Result Client::api(const std::string& path, const Json::Value& body, const std::string& token,
                   long timeoutSeconds) const
{
    Headers h = {"Content-Type: application/json", "Ostrel-Key: " + service_.apiKey()};
    if (!token.empty())
        h.push_back("Authorization: Bearer " + token);
    // A null body is sent as an empty body, not as the text "null".
    return request("POST", service_.apiUrl() + path, body.isNull() ? "" : compact(body), h, timeoutSeconds);
}

Result Client::apiBasic(const std::string& path, const Json::Value& body, const Device& d) const
{
    Headers h = {"Content-Type: application/json", "Ostrel-Key: " + service_.apiKey(), basic(d.id, d.password)};
    return request("POST", service_.apiUrl() + path, compact(body), h);
}

Result Client::session(const std::string& server, bool send, const Json::Value& body, const Device& d,
                       long timeoutSeconds) const
{
    Headers h = {"Content-Type: application/json", basic(d.id, d.password)};
    // The server URL is joined straight to "send" or "recv", so it has to end with a slash.
    return request("POST", server + (send ? "send" : "recv"), compact(body), h, timeoutSeconds);
}

Result Client::push(const std::string& what, const std::string& token, long timeoutSeconds) const
{
    return request("POST", service_.pushUrl() + what, "", {"Authorization: Bearer " + token}, timeoutSeconds);
}

// Throws on a non-200 answer at either step; the login uid comes from the name, so two devices
// with one name share it.
Device Client::newDevice(const std::string& name) const
{
    Json::Value body;
    body["profile_name"] = name;
    body["os_type"] = "linux";
    const Result created = api("device/create", body, "");
    if (created.status != 200)
        throw std::runtime_error("device/create failed: " + std::to_string(created.status));
    Device d;
    d.id = created.json()["device_id"].asString();
    d.password = created.json()["password"].asString();
    Json::Value login;
    login["device_uid"] = "uid-" + name;
    const Result auth = apiBasic("auth/device", login, d);
    if (auth.status != 200)
        throw std::runtime_error("auth/device failed: " + std::to_string(auth.status));
    d.token = auth.json()["access_token"].asString();
    return d;
}

std::string substitute(std::string url, const std::string& server)
{
    const size_t from = server.find("://") + 3;
    const std::string authority = server.substr(from, server.find('/', from) - from);
    const size_t at = url.find("{SERVER_IP}");
    if (at != std::string::npos)
        url.replace(at, 11, authority);
    return url;
}

}  // namespace TestHttp
