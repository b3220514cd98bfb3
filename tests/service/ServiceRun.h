#pragma once

#include <string>
#include <vector>

#include "support/Command.h"

namespace TestHttp {

using Outcome = TestSupport::CommandResult;

// Runs the service binary to its end (for the modes that do not serve: --version, --backup,
// refusals), with a bound on its time; the output holds standard output and error.
inline Outcome runService(const std::vector<std::string>& args)
{
    std::string command = "timeout 30 " + TestSupport::shellQuoted(TROVANTI_SERVICE_BIN);
    for (const std::string& a : args)
        command += " " + TestSupport::shellQuoted(a);
    return TestSupport::runCommand(command + " 2>&1");
}

}  // namespace TestHttp
