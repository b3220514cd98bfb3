/*
 * Keeps one log sink for the whole process: every line goes to standard error and, while a file is
 * set, is appended to that file as well. setFile swaps the file under the mutex, reopen reads the
 * remembered path and hands it back to setFile, and line writes to both targets under that same
 * mutex, so lines from different threads do not interleave. withoutSecrets is a pure string
 * function that masks the path segment after a known prefix.
 */
#include "service/RequestLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include <sys/time.h>

namespace Service {
namespace RequestLog {

namespace {
std::mutex gMutex;
std::FILE* gFile = nullptr;
std::string gPath;
}  // namespace

bool setFile(const std::string& path, std::string& error)
{
    // The file is opened before the lock is taken, and errno is saved at once, so the reason for a
    // failure survives the calls that follow. The "e" flag asks for close-on-exec.
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "ae");
    const int saved = errno;
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFile)
        std::fclose(gFile);
    gFile = file;
    // The path is kept even when opening failed, so a later reopen tries it again; an empty path
    // closes the file and leaves standard error alone.
    gPath = path;
    if (!path.empty() && !file) {
        error = "cannot open the log file " + path + " (" + std::strerror(saved) + "); logging to standard error only";
        return false;
    }
    return true;
}

bool reopen(std::string& error)
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // The path is copied and the lock released before calling setFile, which takes the same
        // non-recursive mutex itself.
        path = gPath;
    }
    return setFile(path, error);
}

void line(const std::string& text)
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm tm{};
    gmtime_r(&tv.tv_sec, &tm);
    char stamp[64];
    // The stamp is UTC with milliseconds: 5 seconds and 123456 microseconds gives ...:05.123Z.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(tv.tv_usec / 1000));
    std::lock_guard<std::mutex> lock(gMutex);
    std::fprintf(stderr, "%s %s\n", stamp, text.c_str());
    if (gFile) {
        std::fprintf(gFile, "%s %s\n", stamp, text.c_str());
        std::fflush(gFile);
    }
}

std::string withoutSecrets(const std::string& path)
{
    static const char* const kPrefixes[] = {
        "/relay/v1/", "/link/",  "/picture/v1/upload/device/", "/picture/v1/upload/key/", "/picture/v1/key/", "/files/",
        "/download/", "/ostrel/"};
    for (const char* prefix : kPrefixes) {
        const size_t n = std::strlen(prefix);
        if (path.compare(0, n, prefix) != 0)
            continue;
        const size_t end = std::min(path.find('/', n), path.size());
        if (end - n <= 4)
            return path;
        return path.substr(0, n + 4) + "*" + path.substr(end);
    }
    return path;
}

}  // namespace RequestLog
}  // namespace Service
