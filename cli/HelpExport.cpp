/*
 * Generates a roff manual page and a bash completion script from CliOptions' command list, option
 * specs and help texts, plus ErrorCodes' help. Help texts pass through roff escaping and sit in
 * no-fill blocks, so their columns survive. The completion script embeds the command names, each
 * command's option words, and every option that takes a value.
 */
#include "HelpExport.h"

#include <sstream>

#include "CliOptions.h"
#include "ErrorCodes.h"

namespace HelpExport {

namespace {

// Text for roff: backslashes doubled, and a line must not start with a control character.
std::string roff(const std::string& text)
{
    // The text is escaped line by line so the leading-dot check reaches every line. \e prints a
    // backslash, and \- prints a minus sign rather than a hyphen that roff could break or restyle.
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string escaped;
        for (char ch : line) {
            if (ch == '\\')
                escaped += "\\e";
            else if (ch == '-')
                escaped += "\\-";
            else
                escaped += ch;
        }
        // A line starting with . or ' would be read as a roff request; the zero-width \& in front
        // keeps it text.
        if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\''))
            escaped = "\\&" + escaped;
        out += escaped + "\n";
    }
    return out;
}

// .nf turns filling off and .fi turns it back on, keeping the help's own line breaks and
// alignment.
std::string preformatted(const std::string& text) { return ".nf\n" + roff(text) + ".fi\n"; }

// Gives a command's long options, each followed by its short form if any, separated by blanks. The
// script uses it with an empty command for its fallback case.
std::string optionWords(const std::string& command)
{
    std::string words;
    for (const auto& spec : CliOptions::specsFor(command)) {
        words += std::string(words.empty() ? "" : " ") + "--" + spec.name;
        if (spec.shortName)
            words += std::string(" -") + spec.shortName;
    }
    return words;
}

}  // namespace

std::string manPage()
{
    // The program help's first line, after the 7-character "Usage: ", is the synopsis, and the
    // remaining lines are the description; firstBreak - 7 is that first line's length without the
    // prefix.
    const std::string program = CliOptions::commandHelp(std::string());
    const size_t firstBreak = program.find('\n');
    std::string page =
        ".TH TROVANTI-CLI 1 \"\" \"Trovanti\" \"User Commands\"\n"
        ".SH NAME\ntrovanti-cli \\- move files between devices through a Trovanti service\n"
        ".SH SYNOPSIS\n" +
        roff(program.substr(std::string("Usage: ").size(), firstBreak - 7)) + ".SH DESCRIPTION\n" +
        preformatted(program.substr(firstBreak + 1)) + ".SH COMMANDS\n";
    for (const auto& command : CliOptions::commands()) {
        // The help command gets no section of its own.
        if (command == "help")
            continue;
        page += ".SS " + command + "\n" + preformatted(CliOptions::commandHelp(command));
    }
    page += ".SH OPTIONS\n" + preformatted(CliOptions::globalHelp());
    page += ".SH DIAGNOSTICS\n" + preformatted(ErrorCodes::helpText());
    page +=
        ".SH FILES\n.TP\n.I $XDG_DATA_HOME/trovanti\\-cli/cli.ini\n"
        "settings and the credentials of this device (see \\-\\-data\\-dir)\n";
    return page;
}

std::string bashCompletion()
{
    std::string commands, cases, valued;
    for (const auto& command : CliOptions::commands()) {
        commands += (commands.empty() ? "" : " ") + command;
        cases += "        " + command + ") opts=\"" + optionWords(command) + "\" ;;\n";
    }
    // `valued` lists each value-taking long option once across all commands. Padding both sides
    // with blanks before the search keeps one name from matching inside a longer one.
    for (const auto& command : CliOptions::commands())
        for (const auto& spec : CliOptions::specsFor(command))
            if (spec.takesValue) {
                const std::string word = std::string("--") + spec.name;
                if ((" " + valued + " ").find(" " + word + " ") == std::string::npos)
                    valued += (valued.empty() ? "" : " ") + word;
            }
    // The script finds the command as the first word not starting with a dash, skipping the word
    // after any valued option (and -o, added by hand) so a value is never taken for the command.
    // Right after a valued option only the directory and mode cases complete anything.
    std::string script =
        "# bash completion for trovanti-cli, generated from its help texts\n"
        "_trovanti_cli()\n"
        "{\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    local commands=\"" +
        commands +
        "\" command= i word\n"
        "    local valued=\" " +
        valued +
        " -o \"\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        word=${COMP_WORDS[i]}\n"
        "        if [[ $valued == *\" $word \"* ]]; then\n"
        "            ((i++))\n"
        "        elif [[ $word != -* && -z $command ]]; then\n"
        "            command=$word\n"
        "        fi\n"
        "    done\n"
        "    case $prev in\n"
        "        --data-dir|--output|-o) COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n"
        "        --mode) COMPREPLY=($(compgen -W \"direct upload hybrid\" -- \"$cur\")); return ;;\n"
        "    esac\n"
        "    if [[ $valued == *\" $prev \"* ]]; then\n"
        "        return\n"
        "    fi\n"
        "    local opts\n"
        "    case $command in\n" +
        cases + "        *) opts=\"" + optionWords(std::string()) +
        "\" ;;\n"
        "    esac\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
        "    elif [[ -z $command || $command == help ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
        "    elif [[ $command == send ]]; then\n"
        "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        "    fi\n"
        "}\n"
        "complete -o filenames -F _trovanti_cli trovanti-cli\n";
    return script;
}

}  // namespace HelpExport
