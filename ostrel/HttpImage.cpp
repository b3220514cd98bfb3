/*
 * Moves picture bytes between disk, memory and a web server. loadImage reads a whole regular file,
 * uploadImage sends a byte vector as a PUT body, and downloadImage collects a GET body into a
 * vector. Each transfer uses its own libcurl easy handle, freed by a unique_ptr deleter and
 * limited to http and https even across redirects. limitStalls bounds connect and idle time. The
 * upload body is served from memory by the read and seek callbacks, which share one UploadSource
 * cursor.
 */
#include "ostrel/HttpImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include <curl/curl.h>
#include <sys/stat.h>

#include "ostrel/LogFunc.h"
#include "ostrel/ServerInfo.h"
#include "ostrel/StringUtil.h"

namespace Ostrel {

namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A cursor over the caller's bytes; only their address is kept, so the vector must outlive the
// transfer.
struct UploadSource {
    const std::vector<unsigned char>* bytes;
    std::size_t offset;
};

size_t readUpload(char* buffer, size_t size, size_t count, void* user)
{
    UploadSource* source = static_cast<UploadSource*>(user);
    const std::size_t left = source->bytes->size() - source->offset;
    // Copies at most what libcurl's buffer holds, and a return of 0 ends the body. For 10 bytes
    // and a 4-byte buffer, the calls return 4, 4, 2, then 0.
    const std::size_t n = std::min(left, size * count);
    if (n > 0)
        std::memcpy(buffer, source->bytes->data() + source->offset, n);
    source->offset += n;
    return n;
}

// Lets libcurl rewind the body when a redirect makes it send the PUT again.
int seekUpload(void* user, curl_off_t offset, int origin)
{
    UploadSource* source = static_cast<UploadSource*>(user);
    // Only an absolute position inside the body or at its end is accepted; anything else gets
    // CURL_SEEKFUNC_CANTSEEK.
    if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > source->bytes->size())
        return CURL_SEEKFUNC_CANTSEEK;
    source->offset = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

size_t appendBody(char* data, size_t size, size_t count, void* user)
{
    auto* bytes = static_cast<std::vector<unsigned char>*>(user);
    bytes->insert(bytes->end(), data, data + size * count);
    // Returning the full count tells libcurl every byte was taken; a smaller return would abort
    // the transfer.
    return size * count;
}

}  // namespace

bool loadImage(const std::wstring& path, std::vector<unsigned char>& bytes)
{
    const std::string name = toUtf8(path);
    struct stat info;
    // stat follows links, a folder or device is refused, and the stat size sets the buffer size.
    if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    std::vector<unsigned char> data(static_cast<std::size_t>(info.st_size));
    // A file that shrank after stat fails the read; `bytes` is replaced only after a whole read,
    // by the swap.
    if (!data.empty() && !in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size())))
        return false;
    bytes.swap(data);
    return true;
}

// A picture server that takes the connection and stays silent must not hold the task (a send waits for
// its thumbnail upload before it ends).
static void limitStalls(CURL* h, const std::string& caFile)
{
    if (!caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(ServerInfo::kDefaultConnectTimeout));
    // Together with the low-speed time, this aborts a transfer that averages under 1 byte per
    // second over that many seconds.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(ServerInfo::kDefaultLowSpeedTime));
}

bool uploadImage(const std::string& url, const std::vector<unsigned char>& bytes, const std::string& caFile)
{
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return false;
    CURL* h = curl.get();
    UploadSource source{&bytes, 0};
    // The empty "Expect:" keeps libcurl from waiting for a 100-continue before the body.
    std::unique_ptr<curl_slist, SlistDeleter> headers(
        curl_slist_append(curl_slist_append(nullptr, "Content-Type: image/jpeg"), "Expect:"));
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(h, CURLOPT_READDATA, &source);
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, seekUpload);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, &source);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    limitStalls(h, caFile);
    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        debugLog(format("upload picture failed: %1%\n", curl_easy_strerror(code)));
        return false;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // Only 200 counts, so a 201 or 204 from the server is taken as failure.
    return status == 200;
}

bool downloadImage(const std::string& url, std::vector<unsigned char>& bytes, const std::string& caFile)
{
    long status = 0;
    // If no handle can be made, status stays 0 and the call fails below.
    if (CURL* h = curl_easy_init()) {
        std::unique_ptr<CURL, CurlDeleter> curl(h);
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &bytes);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        // Picture addresses come from the service; a "file://" one must not read local files.
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        limitStalls(h, caFile);
        const CURLcode code = curl_easy_perform(h);
        if (code != CURLE_OK)
            debugLog(format("download picture failed: %1%\n", curl_easy_strerror(code)));
        // The status is read even after a failed perform; a failure before any response leaves it
        // 0.
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    }
    debugLog(format("responseCode: %1%\n", status));
    if (status == 200)
        return true;
    // The body is appended, so earlier contents survive a success, but all of them are wiped on
    // failure.
    bytes.clear();
    return false;
}

}  // namespace Ostrel
