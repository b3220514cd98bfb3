/*
 * Makes a path absolute and lexically normal, then strips trailing slashes and a trailing "/.", so
 * "dir/" and "dir/." both come out without an ending. The root stays "/".
 */
#include "PathText.h"

#include <boost/filesystem.hpp>

namespace PathText {

std::string absolute(const std::string& path)
{
    std::string text = boost::filesystem::absolute(path).lexically_normal().string();
    for (;;) {
        if (text.size() > 1 && text.back() == '/')
            text.pop_back();
        else if (text.size() > 2 && text.compare(text.size() - 2, 2, "/.") == 0)
            text.erase(text.size() - 2);
        else
            break;
    }
    return text.empty() ? std::string("/") : text;
}

}  // namespace PathText
