#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace TestHttp {

struct Outcome {
    int status = -1;
    std::string output;  // standard output and error
};

// Runs the service binary to its end (for the modes that do not serve: --version, --backup,
// refusals), with a bound on its time.
inline Outcome runService(const std::vector<std::string>& args)
{
    std::string command = "timeout 30 '" TROVANTI_SERVICE_BIN "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    command += " 2>&1";
    Outcome run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace TestHttp
