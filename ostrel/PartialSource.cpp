/*
 * Keeps a small sidecar file beside a temporary file that records the identity of its source:
 * device, size and time. save writes the sidecar, load reads it back, matches compares it with an
 * expected identity, and remove deletes it. pathFor names the sidecar for all four.
 */
#include "ostrel/PartialSource.h"

#include <fstream>
#include <sstream>

#include "ostrel/FileUtil.h"
#include "ostrel/HashUtil.h"
#include "ostrel/StringUtil.h"

namespace Ostrel {

namespace {

constexpr size_t kNameLimit = 255;
const wchar_t* const kSuffix = L".source";

}  // namespace

std::wstring PartialSource::pathFor(const std::wstring& tempPath)
{
    const size_t slash = tempPath.rfind(L'/');
    const std::wstring leaf = slash == std::wstring::npos ? tempPath : tempPath.substr(slash + 1);
    // The sidecar is the temp file's name plus .source when that leaf fits the 255-byte limit in
    // UTF-8. A 250-byte leaf would need 257 bytes, so it takes the hashed name below, which is
    // derived from the whole temp path.
    if (toUtf8(leaf + kSuffix).size() <= kNameLimit)
        return tempPath + kSuffix;
    const std::wstring parent = slash == std::wstring::npos ? std::wstring() : tempPath.substr(0, slash + 1);
    return parent + fromUtf8(md5(toUtf8(tempPath))) + L".trovanti" + kSuffix;
}

bool PartialSource::save(const std::wstring& tempPath, const Identity& identity)
{
    const std::string path = toUtf8(pathFor(tempPath));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "device " << identity.device << "\n"
        << "size " << identity.size << "\n"
        << "time " << identity.time << "\n";
    out.close();
    // Checked after close so that a failed write or flush shows up as false.
    return static_cast<bool>(out);
}

bool PartialSource::load(const std::wstring& tempPath, Identity& identity)
{
    std::ifstream in(toUtf8(pathFor(tempPath)), std::ios::binary);
    if (!in)
        return false;
    Identity read;
    bool device = false, size = false, time = false;
    std::string line;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        const std::string field = line.substr(0, space);
        std::istringstream value(line.substr(space + 1));
        if (field == "device") {
            read.device = line.substr(space + 1);
            device = true;
        } else if (field == "size") {
            // A value that does not parse counts the field as missing; lines may come in any
            // order, and a repeated field keeps its last value.
            size = static_cast<bool>(value >> read.size);
        } else if (field == "time") {
            time = static_cast<bool>(value >> read.time);
        }
    }
    if (!device || !size || !time)
        return false;
    identity = read;
    return true;
}

bool PartialSource::matches(const std::wstring& tempPath, const Identity& identity)
{
    Identity recorded;
    if (!load(tempPath, recorded))
        return false;
    // A time of zero in the expected identity means the time is not compared.
    if (identity.time == 0)
        recorded.time = 0;
    return recorded == identity;
}

void PartialSource::remove(const std::wstring& tempPath)
{
    const std::wstring path = pathFor(tempPath);
    if (File::exists(path))
        File::remove(path);
}

}  // namespace Ostrel
