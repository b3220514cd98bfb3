/*
 * Entry point of the command-line tool. A few single-argument flags print generated help text or
 * the version and return before any parsing. Otherwise the options are parsed, help requests are
 * answered, and the named command runs with a context built from the options. Usage errors,
 * whether from parsing or from a command, print the reason and the command's synopsis to stderr
 * and return 2, and add a JSON error event on stdout when --json appeared on the line. Any other
 * exception prints its message and returns 1.
 */
#include <cstdio>
#include <exception>
#include <string>

#include "AccountCommands.h"
#include "CliContext.h"
#include "CliOptions.h"
#include "HelpExport.h"
#include "ListenCommand.h"
#include "ProgressPrinter.h"
#include "ReceiveCommand.h"
#include "SendCommand.h"
#include "common/Version.h"

namespace {

int dispatch(CliContext& context)
{
    const std::string& command = context.options.command();
    AccountCommands account(context);
    if (command == "send")
        return SendCommand(context).run();
    if (command == "receive")
        return ReceiveCommand(context).run();
    if (command == "listen")
        return ListenCommand(context).run();
    if (command == "login")
        return account.login();
    if (command == "logout")
        return account.logout();
    if (command == "register")
        return account.registerUser();
    if (command == "whoami")
        return account.whoami();
    if (command == "devices")
        return account.devices();
    if (command == "nearby")
        return account.nearby();
    // An unknown command returns 2 with no message here.
    return 2;
}

// The reason and one line of usage; the whole help would bury the reason.
int usageError(bool json, const std::string& command, const char* what)
{
    std::fprintf(stderr, "trovanti-cli: %s\n%s\n", what, CliOptions::synopsis(command).c_str());
    if (json) {
        Json::Value v(Json::objectValue);
        v["event"] = "error";
        v["code"] = "usage";
        v["reason"] = what;
        std::printf("%s\n", ProgressPrinter::compact(v).c_str());
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--generate-man") {
        std::printf("%s", HelpExport::manPage().c_str());
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--generate-zsh-completion") {
        std::printf("%s", HelpExport::zshCompletion().c_str());
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--generate-fish-completion") {
        std::printf("%s", HelpExport::fishCompletion().c_str());
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("trovanti-cli %s\n", TROVANTI_VERSION);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--generate-bash-completion") {
        std::printf("%s", HelpExport::bashCompletion().c_str());
        return 0;
    }
    // Asked for before parsing, which may stop at an earlier mistake.
    bool json = false;
    // The scan stops at "--", so a path named --json after it does not switch on JSON output.
    for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i)
        json = json || std::string(argv[i]) == "--json";
    CliOptions options;
    try {
        options.parse(argc, argv);
    } catch (const CliOptions::UsageError& e) {
        return usageError(json, options.command(), e.what());
    }
    const std::string& command = options.command();
    if (command == "help") {
        // "help" alone prints the general usage; "help TOPIC" prints that topic's usage.
        const std::string topic = options.positional().empty() ? std::string() : options.positional()[0];
        std::printf("%s", CliOptions::usage(topic).c_str());
        return 0;
    }
    // --help on any command prints that command's usage and succeeds without running it.
    if (options.has("help")) {
        std::printf("%s", CliOptions::usage(command).c_str());
        return 0;
    }
    // With no command given, the general usage goes to stderr and the exit code is 2, as for a
    // usage error.
    if (command.empty()) {
        std::fprintf(stderr, "%s", CliOptions::usage(std::string()).c_str());
        return 2;
    }
    CliContext context(options);
    try {
        return dispatch(context);
    } catch (const CliOptions::UsageError& e) {
        return usageError(json, command, e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trovanti-cli: %s\n", e.what());
        return 1;
    }
}
