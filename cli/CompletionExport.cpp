// The zsh and fish completions, from the same option tables as the bash one.
#include <set>

#include "CliOptions.h"
#include "HelpExport.h"

namespace HelpExport {

namespace {

// What follows an option that takes a value, for zsh's _arguments.
std::string zshValue(const std::string& name)
{
    // Directory options complete directories only, and --mode offers its three values; any other
    // value option gets a bare description, so zsh expects a value but suggests none.
    if (name == "data-dir" || name == "output")
        return ":directory:_files -/";
    if (name == "mode")
        return ":mode:(direct upload hybrid)";
    return ":" + name + ": ";
}

std::string fishValue(const std::string& name)
{
    // -r with -F requires a value and completes file names; -x requires a value with file
    // completion off, and -a lists the modes.
    if (name == "data-dir" || name == "output")
        return " -r -F";
    if (name == "mode")
        return " -x -a 'direct upload hybrid'";
    return " -x";
}

bool isGlobal(const CliOptions::Spec& spec)
{
    // Matched by name against the empty command's specs, which are just the global options.
    for (const auto& g : CliOptions::specsFor(std::string()))
        if (std::string(g.name) == spec.name)
            return true;
    return false;
}

}  // namespace

std::string zshCompletion()
{
    auto specs = [](const std::string& command) {
        std::string out;
        for (const auto& spec : CliOptions::specsFor(command)) {
            // Each option is written in long form and, when it has one, in short form, with the
            // same value part after both.
            const std::string value = spec.takesValue ? zshValue(spec.name) : std::string();
            out += " '--" + std::string(spec.name) + value + "'";
            if (spec.shortName)
                out += " '-" + std::string(1, spec.shortName) + value + "'";
        }
        return out;
    };
    std::string commands, cases;
    for (const auto& command : CliOptions::commands()) {
        commands += (commands.empty() ? "" : " ") + command;
        // send also completes any number of files, and help completes a command name through the
        // COMMANDS placeholder that is replaced below.
        cases += "        " + command + ") _arguments" + specs(command) +
                 (command == "send"   ? " '*:file:_files'"
                  : command == "help" ? " '1:command:(COMMANDS)'"
                                      : "") +
                 " ;;\n";
    }
    // The top level takes the global options and the command word; the remaining words go to the
    // state "command", whose case runs _arguments again with that command's options.
    std::string script =
        "#compdef trovanti-cli\n"
        "# zsh completion for trovanti-cli, generated from its help texts\n"
        "_trovanti_cli()\n"
        "{\n"
        "    local curcontext=$curcontext state line\n"
        "    _arguments -C" +
        specs(std::string()) + " '1:command:(" + commands +
        ")' '*::argument:->command'\n"
        "    [[ $state == command ]] || return\n"
        "    case $line[1] in\n" +
        cases +
        "    esac\n"
        "}\n"
        "_trovanti_cli \"$@\"\n";
    // Each COMMANDS placeholder becomes the space-separated command list; the search restarts
    // after every replacement and ends because no command name contains that word.
    for (size_t at; (at = script.find("COMMANDS")) != std::string::npos;)
        script.replace(at, 8, commands);
    return script;
}

std::string fishCompletion()
{
    std::string commands;
    for (const auto& command : CliOptions::commands())
        commands += (commands.empty() ? "" : " ") + command;
    // -f turns file completion off by default, and the command words are offered only until one of
    // them is on the line.
    std::string script =
        "# fish completion for trovanti-cli, generated from its help texts\n"
        "complete -c trovanti-cli -f\n"
        "complete -c trovanti-cli -n 'not __fish_seen_subcommand_from " +
        commands + "' -a '" + commands + "'\n";
    auto line = [](const CliOptions::Spec& spec, const std::string& condition) {
        std::string out = "complete -c trovanti-cli" + condition + " -l " + spec.name;
        if (spec.shortName)
            out += std::string(" -s ") + spec.shortName;
        return out + (spec.takesValue ? fishValue(spec.name) : std::string()) + "\n";
    };
    // Global options have no condition, so they are offered before and after the command word.
    for (const auto& spec : CliOptions::specsFor(std::string()))
        script += line(spec, "");
    for (const auto& command : CliOptions::commands()) {
        const std::string condition = " -n '__fish_seen_subcommand_from " + command + "'";
        std::set<std::string> seen;
        // Global options are skipped because they are already listed without a condition; seen
        // keeps one line per option name within a command.
        for (const auto& spec : CliOptions::specsFor(command))
            if (!isGlobal(spec) && seen.insert(spec.name).second)
                script += line(spec, condition);
    }
    // send gets file completion back, since the top-level -f turned it off.
    script += "complete -c trovanti-cli -n '__fish_seen_subcommand_from send' -F\n";
    script += "complete -c trovanti-cli -n '__fish_seen_subcommand_from help' -a '" + commands + "'\n";
    return script;
}

}  // namespace HelpExport
