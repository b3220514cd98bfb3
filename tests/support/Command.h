#pragma once

#include <string>

namespace TestSupport {

struct CommandResult {
    int status = -1;     // the exit status; -1 when it could not start or did not exit by itself
    std::string output;  // its standard output, whole
};

// Runs `command` through /bin/sh and reads its standard output to the end.
CommandResult runCommand(const std::string& command);
// Only the standard output of runCommand().
std::string commandOutput(const std::string& command);
// `text` as one word of the shell, whatever it holds.
std::string shellQuoted(const std::string& text);

}  // namespace TestSupport
