#pragma once

#include <string>

// The stable codes of "error" events in --json mode. A script tests the code; the reason beside it
// is for people and may be reworded. One table serves the events and the help text.
namespace ErrorCodes {

// The code for a one-line reason as the commands word it; "failed" for a reason not in the table.
std::string codeFor(const std::string& reason);
// "Error codes (--json):" and one line per code, for --help.
std::string helpText();

}  // namespace ErrorCodes
