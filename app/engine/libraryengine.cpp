#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "task/engine.h"
#include "task/enginelibrary.h"

namespace {

// The folder of the running program.
std::string programDir()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    const std::string program(path, static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? "." : program.substr(0, slash);
}

}  // namespace

// The program opens the engine library: beside it in the build folder, in its private library folder
// once installed. Bound at once (RTLD_NOW), so the whole cost of loading falls on the opening thread.
Engine* openEngine(std::string* error)
{
    const std::string dir = programDir();
    const std::string candidates[] = {dir + "/" TROVANTI_ENGINE_FILE,
                                      dir + "/" TROVANTI_ENGINE_DIR_FROM_BIN "/" TROVANTI_ENGINE_FILE};
    std::string reasons;
    for (const std::string& path : candidates) {
        if (access(path.c_str(), F_OK) != 0)
            continue;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            reasons += dlerror();
            reasons += "; ";
            continue;
        }
        auto* entry = reinterpret_cast<Engine* (*)()>(dlsym(handle, "trovanti_engine"));
        if (entry)
            return entry();
        reasons += path + ": no trovanti_engine; ";
        dlclose(handle);
    }
    if (error)
        *error = reasons.empty()
                     ? "no " TROVANTI_ENGINE_FILE " in " + dir + " nor in " + dir + "/" TROVANTI_ENGINE_DIR_FROM_BIN
                     : reasons;
    return nullptr;
}

bool engineLinkedIn() { return false; }
