#pragma once

#include <mutex>
#include <set>
#include <string>

namespace Ostrel {

// The folders a receive made on the way to its files. A receive that fails or is cancelled takes
// away those it left empty, and nothing else: a folder that was there before, or that holds anything
// (a kept partial, a file someone put there meanwhile), stays.
class CreatedFolders {
public:
    // Makes `folder` and its missing parents, remembering the ones that were not there; true when
    // the folder exists afterwards. Safe to call from the channels' threads.
    bool make(const std::wstring& folder);
    // Removes the remembered folders that are empty now, deepest first, and forgets them all.
    void removeEmpty();

private:
    std::mutex mutex_;
    std::set<std::string> made_;
};

}  // namespace Ostrel
