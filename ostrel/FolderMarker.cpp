/*
 * Recognizes the zero-byte ".empty" marker entry and turns a received one into its folder,
 * clearing the empty temporary file a channel wrote for it.
 */
#include "ostrel/FolderMarker.h"

#include <boost/filesystem.hpp>

#include "ostrel/FileUtil.h"
#include "ostrel/StringUtil.h"

namespace fs = boost::filesystem;

namespace Ostrel {
namespace FolderMarker {

const wchar_t* const NAME = L".empty";

bool is(const std::wstring& name, uint64_t size)
{
    if (size != 0)
        return false;
    const size_t slash = name.find_last_of(L"/\\");
    // The part after the last '/' or '\\' must equal the name exactly: "a/b/.empty" matches,
    // "a/x.empty" does not.
    return name.compare(slash == std::wstring::npos ? 0 : slash + 1, std::wstring::npos, NAME) == 0;
}

bool place(const std::wstring& markerPath, const std::wstring& tempPath, int32_t time, bool preserveTime)
{
    boost::system::error_code error;
    if (!tempPath.empty()) {
        const fs::path temp(toUtf8(tempPath));
        // Only the empty file a channel made; anything else there is not ours to remove.
        if (fs::is_regular_file(fs::symlink_status(temp, error)) && fs::file_size(temp, error) == 0)
            fs::remove(temp, error);
    }
    const fs::path folder = fs::path(toUtf8(markerPath)).parent_path();
    // A marker with no parent folder, such as ".empty" alone, has nothing to make.
    if (folder.empty())
        return true;
    fs::create_directories(folder, error);
    // Also false when a non-folder already sits at the folder's path; a failed time update below
    // is ignored.
    if (!fs::is_directory(folder, error))
        return false;
    if (preserveTime && time > 0)
        fs::last_write_time(folder, static_cast<std::time_t>(time), error);
    return true;
}

}  // namespace FolderMarker
}  // namespace Ostrel
