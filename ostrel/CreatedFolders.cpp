#include "ostrel/CreatedFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <vector>

#include <boost/filesystem.hpp>

#include "ostrel/StringUtil.h"

namespace fs = boost::filesystem;

namespace Ostrel {

bool CreatedFolders::make(const std::wstring& folder)
{
    if (folder.empty())
        return false;
    boost::system::error_code error;
    const fs::path target(toUtf8(folder));
    if (fs::is_directory(target, error))
        return true;
    // The missing part of the path, from the nearest folder that exists down to the target.
    std::vector<fs::path> missing;
    for (fs::path p = target; !p.empty() && !fs::exists(fs::symlink_status(p, error)); p = p.parent_path())
        missing.push_back(p);
    std::lock_guard<std::mutex> lock(mutex_);
    // One by one, so that a folder another thread or program made meanwhile is not taken for ours.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0777) == 0)
            made_.insert(it->string());
        else if (errno != EEXIST)
            return false;
    }
    return fs::is_directory(target, error);
}

void CreatedFolders::removeEmpty()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> folders(made_.begin(), made_.end());
    // A child's path is longer than its parent's: the longest go first.
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    // rmdir removes a folder only while it is empty, whatever happened to it in between.
    for (const std::string& folder : folders)
        ::rmdir(folder.c_str());
    made_.clear();
}

}  // namespace Ostrel
