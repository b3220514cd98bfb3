/*
 * Runs shell commands and collects their standard output, and quotes text as one single-quoted
 * shell word.
 */
#include "support/Command.h"

#include <sys/wait.h>

#include <cstdio>

namespace TestSupport {

CommandResult runCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n = 0;
    // fread returns 0 at end of file or on error; either one ends the read.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose waits for the shell. A failed pclose or a shell ended by a signal gives -1.
    result.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string commandOutput(const std::string& command) { return runCommand(command).output; }

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace TestSupport
