/*
 * Decides where a received file lands and moves it there. A sender's relative name is checked so
 * that it stays inside the receive folder. A taken target gets a free "stem(n).ext" name, and
 * bytes are written to a temporary path beside the target. That temporary file is renamed onto the
 * target only once its size matches the announced size.
 */
#include "ostrel/FilePlacement.h"

#include <sys/stat.h>

#include <ctime>

#include "ostrel/FileUtil.h"
#include "ostrel/HashUtil.h"
#include "ostrel/LogFunc.h"
#include "ostrel/StringUtil.h"

namespace Ostrel {

const wchar_t* const FilePlacement::TEMP_SUFFIX = L".trovanti";

namespace {

// The limit applies to the UTF-8 byte length of one path component, not to the whole path.
constexpr size_t kNameLimit = 255;
constexpr int kMaxDuplicateNumber = 99;

std::wstring parentOf(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring leafOf(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::wstring FilePlacement::join(const std::wstring& directory, const std::wstring& name)
{
    if (directory.empty() || directory.back() == L'/')
        return directory + name;
    return directory + L"/" + name;
}

bool FilePlacement::isLink(const std::wstring& path)
{
    struct stat st;
    return ::lstat(toUtf8(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool FilePlacement::isSafeName(const std::wstring& dir, const std::wstring& name)
{
    // These checks need no disk access and run before any component is looked at.
    if (name.empty() || name[0] == L'/' || name.find(L'\0') != std::wstring::npos ||
        name.find(L'\\') != std::wstring::npos)
        return false;
    std::wstring current = dir;
    size_t from = 0;
    for (;;) {
        const size_t slash = name.find(L'/', from);
        const std::wstring part = name.substr(from, slash == std::wstring::npos ? std::wstring::npos : slash - from);
        if (part.empty() || part == L"." || part == L"..")
            return false;
        if (toUtf8(part).size() > kNameLimit)
            return false;
        current = join(current, part);
        if (slash == std::wstring::npos)
            break;
        // A directory on the way must be a real directory, not a link leading elsewhere.
        struct stat st;
        // A component that does not exist yet passes. Only components before the last are checked,
        // so a link as the final name is left to the callers.
        if (::lstat(toUtf8(current).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return false;
        from = slash + 1;
    }
    return true;
}

std::wstring FilePlacement::deduplicated(const std::wstring& dir, const std::wstring& name,
                                         const std::function<bool(const std::wstring&)>& usable)
{
    auto available = [&usable](const std::wstring& full) {
        // A symbolic link at the name, even a dangling one, counts as taken.
        return !File::exists(full) && !isLink(full) && (!usable || usable(full));
    };
    if (available(join(dir, name)))
        return name;
    const std::wstring parent = parentOf(name);
    const std::wstring leaf = leafOf(name);
    const size_t dot = leaf.rfind(L'.');
    // The extension is cut at the last dot: "a.tar.gz" gives stem "a.tar" and "a.tar(1).gz", while
    // ".bashrc" (dot at 0) keeps its whole leaf as stem and gives ".bashrc(1)".
    std::wstring stem = (dot == std::wstring::npos || dot == 0) ? leaf : leaf.substr(0, dot);
    const std::wstring ext = (dot == std::wstring::npos || dot == 0) ? std::wstring() : leaf.substr(dot);
    std::wstring candidate = name;
    for (int i = 1; i <= kMaxDuplicateNumber; ++i) {
        std::wstring file = fromUtf8(format("%1%(%2%)%3%", stem, i, ext));
        const size_t bytes = toUtf8(file).size();
        // The stem is shortened one character at a time until the UTF-8 name fits. The number and
        // extension are always kept.
        if (bytes > kNameLimit) {
            std::wstring shorter = stem;
            while (!shorter.empty() && toUtf8(fromUtf8(format("%1%(%2%)%3%", shorter, i, ext))).size() > kNameLimit)
                shorter.pop_back();
            file = fromUtf8(format("%1%(%2%)%3%", shorter, i, ext));
        }
        candidate = parent.empty() ? file : parent + L"/" + file;
        if (available(join(dir, candidate)))
            break;
    }
    // When all 99 numbers are taken, the last candidate "(99)" comes back even though it is not
    // available.
    return candidate;
}

std::wstring FilePlacement::temporaryPath(const std::wstring& target)
{
    // The suffix is 9 bytes, so a leaf of up to 246 bytes keeps its name. A longer leaf is
    // replaced by the MD5 of the whole target in the same folder.
    if (toUtf8(leafOf(target)).size() + toUtf8(std::wstring(TEMP_SUFFIX)).size() <= kNameLimit)
        return target + TEMP_SUFFIX;
    return join(parentOf(target), fromUtf8(md5(toUtf8(target))) + TEMP_SUFFIX);
}

bool FilePlacement::isAlreadyPresent(const std::wstring& target, uint64_t size, int32_t time, bool preserveTime)
{
    if (!File::exists(target) || isLink(target) || File::size(target) != size)
        return false;
    // A time of 0 or below means none is known, and then the size alone decides.
    return !preserveTime || time <= 0 || File::lastWriteTime(target) == static_cast<std::time_t>(time);
}

void FilePlacement::dropLink(const std::wstring& tempPath)
{
    if (isLink(tempPath))
        File::remove(tempPath);
}

void FilePlacement::prepareTemporary(const std::wstring& tempPath)
{
    const std::wstring parent = parentOf(tempPath);
    if (!parent.empty() && !File::exists(parent))
        File::createDirectories(parent);
    // An existing regular temporary file is kept, so its bytes remain for a resume.
    dropLink(tempPath);
    if (!File::exists(tempPath))
        File::createFile(tempPath);
}

FilePlacement::Move FilePlacement::moveIntoPlace(const std::wstring& tempPath, const std::wstring& path, uint64_t size,
                                                 int32_t time, bool preserveTime)
{
    // On a size mismatch the temporary file is left as it is.
    if (!File::exists(tempPath) || File::size(tempPath) != size)
        return Move::Incomplete;
    if (!File::rename(tempPath, path))
        return Move::Failed;
    // Without a sender time, the placed file gets the current time.
    const std::time_t when = (preserveTime && time > 0) ? time : std::time(nullptr);
    File::lastWriteTime(path, when);
    return Move::Placed;
}

}  // namespace Ostrel
