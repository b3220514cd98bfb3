/*
 * Parses the command line in two passes. The first finds the command word, skipping options and
 * the argument after any option of any command that takes a value. The second checks every
 * argument against the global options plus that command's own, and collects values in a multimap
 * and the rest as positionals. An unknown command or option throws UsageError with a guess from
 * closest, which combines a unique-prefix test with an edit distance that counts a swap of
 * neighbours as one edit. The same option tables feed the help texts and the shell completions,
 * and bytes turns values such as 20M into byte counts.
 */
#include "CliOptions.h"

#include <algorithm>
#include <cctype>

#include "ErrorCodes.h"

namespace {

// The options every command accepts; a short name of 0 means none. specsFor copies these first, so
// they always come before a command's own.
const std::vector<CliOptions::Spec> kGlobal = {
    {"api-url", 0, true},  {"push-url", 0, true},   {"api-key", 0, true},      {"data-dir", 0, true},
    {"ca-file", 0, true},  {"port", 0, true},       {"profile-name", 0, true}, {"json", 0, false},
    {"quiet", 'q', false}, {"verbose", 'v', false}, {"help", 'h', false},
};

// usage appends this after the command's own text, so synopsis, which takes only the first line,
// never shows it.
const char* const kGlobalHelp =
    "Common options:\n"
    "  --data-dir DIR       settings and device credentials (TROVANTI_DATA_DIR;\n"
    "                       default $XDG_DATA_HOME/trovanti-cli); one directory is one device\n"
    "  --api-url URL        service REST API (TROVANTI_API_URL; default http://127.0.0.1:8470/api/v1/)\n"
    "  --push-url URL       push service (TROVANTI_PUSH_URL; default http://127.0.0.1:8470/push/v1/)\n"
    "  --api-key KEY        application key the service expects (TROVANTI_API_KEY)\n"
    "  --ca-file PEM        also trust the CAs in this file for the service's HTTPS certificate\n"
    "                       (TROVANTI_CA_FILE), e.g. a private CA; checking always stays on\n"
    "  --port N             port of the peer-to-peer file server (TROVANTI_PEER_PORT;\n"
    "                       default the first free of 8080, 8000, 8888, 8668, 3882)\n"
    "  --profile-name NAME  name other devices see (default from the settings, else the host name)\n"
    "  --json               machine-readable events, one JSON object per line; an \"error\"\n"
    "                       event carries a stable \"code\" (listed in trovanti-cli --help)\n"
    "  -q, --quiet          no progress output\n"
    "  -v, --verbose        engine log lines on standard error\n"
    "  -h, --help           this help\n"
    "      --version        the version\n";

// Edits (insert, delete, replace, swap of neighbours) that turn a into b.
size_t distance(const std::string& a, const std::string& b)
{
    // d[i][j] is the number of edits that turn the first i characters of a into the first j of b;
    // row and column 0 count inserting or deleting everything.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            // Delete, insert or replace, where replacing a character with the same one costs
            // nothing.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // A swap of two neighbours counts as one edit, so "sned" is 1 from "send" rather than
            // 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    // Example: "recieve" is 1 from "receive", the swapped "ie".
    return d[a.size()][b.size()];
}

}  // namespace

std::string CliOptions::closest(const std::string& typed, const std::vector<std::string>& candidates)
{
    // A unique prefix ("rec") or a slip of one or two keys ("recieve", "sned"); nothing that is merely
    // as far from one word as from another.
    std::string best;
    // Starting at npos makes the first candidate always become the best.
    size_t bestDistance = std::string::npos;
    bool tie = false;
    size_t prefixMatches = 0;
    std::string prefixMatch;
    for (const auto& c : candidates) {
        // A prefix counts only from two typed characters on, so a single letter never picks a
        // command by prefix; a candidate shorter than the typed word never matches.
        if (typed.size() >= 2 && c.compare(0, typed.size(), typed) == 0) {
            ++prefixMatches;
            prefixMatch = c;
        }
        // The distance is taken for every candidate even when prefixes match, because more than
        // one prefix match falls back to it.
        const size_t d = distance(typed, c);
        if (d < bestDistance) {
            best = c;
            bestDistance = d;
            tie = false;
        } else if (d == bestDistance) {
            tie = true;
        }
    }
    // Only a single prefix match wins outright: "rec" gives "receive", while "re" matches both
    // "receive" and "register" and leaves the choice to the distance.
    if (prefixMatches == 1)
        return prefixMatch;
    // Words of up to four letters allow one edit, longer ones two: "sned" (distance 1) gives
    // "send", "lgout" (distance 1) gives "logout", but "devs" is 3 from "devices" and gets
    // nothing.
    const size_t allowed = typed.size() <= 4 ? 1 : 2;
    // A tie at the best distance gives no suggestion even within the allowance.
    return !tie && bestDistance <= allowed ? best : std::string();
}

const std::vector<std::string>& CliOptions::commands()
{
    // The list parse accepts as command words and closest searches; "help" is here too, though
    // commandHelp has no text of its own for it.
    static const std::vector<std::string> names = {"send",  "receive", "listen",   "devices", "nearby",
                                                   "login", "logout",  "register", "whoami",  "help"};
    return names;
}

// A command not matched below, such as devices, logout, whoami, help or the empty command, gets
// only the global options.
std::vector<CliOptions::Spec> CliOptions::specsFor(const std::string& command)
{
    std::vector<Spec> specs = kGlobal;
    if (command == "send") {
        specs.push_back({"mode", 0, true});
        specs.push_back({"to", 0, true});
        specs.push_back({"limit-rate", 0, true});
        specs.push_back({"keep", 0, false});
    } else if (command == "receive") {
        specs.push_back({"output", 'o', true});
        specs.push_back({"only", 0, true});
        specs.push_back({"pattern", 0, true});
        specs.push_back({"no-resume", 0, false});
        specs.push_back({"overwrite", 0, false});
        specs.push_back({"accept-terms", 0, false});
        specs.push_back({"partner-url", 0, true});
        specs.push_back({"limit-rate", 0, true});
    } else if (command == "listen") {
        specs.push_back({"once", 0, false});
    } else if (command == "nearby") {
        specs.push_back({"publish", 0, false});
    } else if (command == "login" || command == "register") {
        specs.push_back({"password-stdin", 0, false});
        if (command == "register")
            specs.push_back({"name", 0, true});
    }
    return specs;
}

void CliOptions::parse(int argc, char** argv)
{
    // argv[0], the program name, is dropped; this needs argc to be at least 1.
    std::vector<std::string> args(argv + 1, argv + argc);
    // The command word is the first argument that is neither an option nor an option's value. Before
    // the command it is not yet known whose options these are, so any command's option that takes a
    // value takes the next argument ("--limit-rate 20M receive K").
    std::vector<Spec> anyCommand;
    // Every command's specs, with the globals repeated for each; repeats do no harm because the
    // loop below only asks whether any match.
    for (const auto& c : commands())
        for (const auto& s : specsFor(c))
            anyCommand.push_back(s);
    size_t commandAt = args.size();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Nothing after "--" can be the command word: commandAt stays at args.size() and the
        // command stays empty, so "trovanti-cli -- send" gets only global options and "send"
        // becomes a positional.
        if (a == "--")
            break;
        // A lone "-" is not treated as an option, so it can become the command word.
        if (a.size() > 1 && a[0] == '-') {
            const bool isLong = a.compare(0, 2, "--") == 0;
            // For "--name=value" the name stops at '='; without '=', find gives npos, npos - 2 is
            // huge, and substr simply reads to the end.
            const std::string name = isLong ? a.substr(2, a.find('=') - 2) : std::string();
            bool takesNext = false;
            for (const auto& s : anyCommand)
                if (s.takesValue && ((isLong && name == s.name && a.find('=') == std::string::npos) ||
                                     (!isLong && a.size() == 2 && s.shortName == a[1])))
                    takesNext = true;
            // Example: in "--limit-rate 20M receive K" index 1 ("20M") is skipped, and "receive"
            // at index 2 becomes the command.
            if (takesNext)
                ++i;
            continue;
        }
        commandAt = i;
        break;
    }
    if (commandAt < args.size()) {
        command_ = args[commandAt];
        if (std::find(commands().begin(), commands().end(), command_) == commands().end()) {
            const std::string guess = closest(command_, commands());
            const std::string typed = command_;
            // Cleared before the throw, so command() reads empty afterwards rather than the
            // unknown word.
            command_.clear();
            throw UsageError("unknown command '" + typed + "'" +
                             (guess.empty() ? std::string() : "; did you mean '" + guess + "'?"));
        }
        // The command word is removed so that the second pass does not take it as a positional;
        // options before it stay and are parsed with the rest.
        args.erase(args.begin() + static_cast<long>(commandAt));
    }
    // From here only this command's options are valid, so "--once receive K" fails on "--once"
    // although the first pass skipped past it.
    const std::vector<Spec> specs = specsFor(command_);
    auto findLong = [&](const std::string& name) -> const Spec* {
        for (const auto& s : specs)
            if (name == s.name)
                return &s;
        return nullptr;
    };
    auto findShort = [&](char c) -> const Spec* {
        for (const auto& s : specs)
            if (s.shortName == c)
                return &s;
        return nullptr;
    };
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-", any word not starting with '-', and everything after "--" are positionals,
        // in their original order.
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            positional_.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        const Spec* spec = nullptr;
        std::string inlineValue;
        bool hasInline = false;
        if (a[1] == '-') {
            const size_t eq = a.find('=');
            spec = findLong(a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2));
            if (eq != std::string::npos) {
                hasInline = true;
                inlineValue = a.substr(eq + 1);
            }
        } else {
            // Short options are looked up by their second character, and anything after it is the
            // value: "-ofoo" is -o with "foo". There is no bundling, so "-qv" is -q with the value
            // "v" and fails because -q takes none.
            spec = findShort(a[1]);
            if (a.size() > 2) {
                hasInline = true;
                inlineValue = a.substr(2);
            }
        }
        if (!spec) {
            std::string guess;
            // Guesses are offered only for long options, and only from this command's option
            // names.
            if (a[1] == '-') {
                std::vector<std::string> names;
                for (const auto& sp : specs)
                    names.push_back(sp.name);
                guess =
                    closest(a.substr(2, a.find('=') == std::string::npos ? std::string::npos : a.find('=') - 2), names);
            }
            throw UsageError("unknown option '" + a + "'" +
                             (guess.empty() ? std::string() : "; did you mean '--" + guess + "'?"));
        }
        if (!spec->takesValue) {
            if (hasInline)
                throw UsageError("option '--" + std::string(spec->name) + "' takes no value");
            // Flags are stored with an empty value, so has() is what tells whether they were
            // given; repeating a flag stores it again.
            values_.emplace(spec->name, "");
            continue;
        }
        // Without an inline value the next argument is taken as it stands, even one that starts
        // with '-'.
        if (!hasInline) {
            if (i + 1 >= args.size())
                throw UsageError("option '--" + std::string(spec->name) + "' needs a value");
            inlineValue = args[++i];
        }
        // Every occurrence is kept: value() returns the last one and values() returns all of them,
        // as repeated --only needs.
        values_.emplace(spec->name, inlineValue);
    }
}

std::string CliOptions::value(const std::string& name, const std::string& fallback) const
{
    // A multimap keeps equal keys in the order they were inserted, so the last element of the
    // range is the value given last.
    auto range = values_.equal_range(name);
    if (range.first == range.second)
        return fallback;
    auto last = range.second;
    return (--last)->second;
}

std::vector<std::string> CliOptions::values(const std::string& name) const
{
    std::vector<std::string> result;
    auto range = values_.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        result.push_back(it->second);
    return result;
}

unsigned long long CliOptions::bytes(const std::string& name, unsigned long long fallback) const
{
    if (!has(name))
        return fallback;
    const std::string text = value(name);
    // Only leading digits count; a sign, a space or a decimal point ends them and becomes part of
    // the suffix.
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
        ++digits;
    const std::string suffix = text.substr(digits);
    unsigned long long scale = 1;
    if (suffix == "k" || suffix == "K")
        scale = 1024ULL;
    else if (suffix == "m" || suffix == "M")
        scale = 1024ULL * 1024;
    else if (suffix == "g" || suffix == "G")
        scale = 1024ULL * 1024 * 1024;
    else if (!suffix.empty())
        digits = 0;
    // An empty value, one with no leading digit, or one with more than 12 digits is refused.
    if (digits == 0 || digits > 12)
        throw UsageError("option '--" + name + "' needs a number of bytes such as 500K or 20M");
    // Example: "20M" gives 2 digits and scale 1048576, so the result is 20971520.
    return std::stoull(text.substr(0, digits)) * scale;
}

std::string CliOptions::synopsis(const std::string& command)
{
    const std::string text = usage(command);
    // The first line is commandHelp's "Usage:" line; for "send" the pointer "(more: trovanti-cli
    // send --help)" is appended to it.
    std::string line = text.substr(0, text.find('\n'));
    if (command.empty())
        line += "  (trovanti-cli --help lists the commands)";
    else
        line += "  (more: trovanti-cli " + command + " --help)";
    return line;
}

std::string CliOptions::globalHelp() { return kGlobalHelp; }

std::string CliOptions::usage(const std::string& command)
{
    // Only the program-wide help adds the list of error codes.
    if (command.empty())
        return commandHelp(command) + "\n" + kGlobalHelp + "\n" + ErrorCodes::helpText();
    return commandHelp(command) + "\n" + kGlobalHelp;
}

std::string CliOptions::commandHelp(const std::string& command)
{
    std::string text;
    if (command == "send") {
        text =
            "Usage: trovanti-cli send [--mode direct|upload|hybrid] [--to DEVICE_ID] PATH...\n"
            "Registers the files and folders and prints 'key: NNNNNN' (and 'link: URL') at once;\n"
            "the other device runs 'trovanti-cli receive NNNNNN'. direct (the default) waits for the\n"
            "receiver and serves the bytes peer to peer; upload stores them on the service's relay and\n"
            "ends when they are there; hybrid does both and the faster route wins (default with --to).\n"
            "  --mode MODE        direct, upload or hybrid\n"
            "  --to DEVICE_ID     also push the key to that device (see 'trovanti-cli listen')\n"
            "  --limit-rate RATE  at most RATE bytes per second per file (e.g. 500K, 20M)\n"
            "  --keep             upload: on Ctrl-C keep the partial upload on the service (it is\n"
            "                     removed otherwise); the same command run again resumes it\n";
    } else if (command == "receive") {
        text =
            "Usage: trovanti-cli receive KEY [-o DIR] [--only NAME]... [--pattern REGEX]\n"
            "                            [--no-resume] [--overwrite] [--accept-terms [--partner-url URL]]\n"
            "Receives the files of KEY into DIR. Partial files of an interrupted receive are resumed.\n"
            "  -o, --output DIR   receive folder (default: the current directory)\n"
            "  --only NAME        receive only this file (as the sender names it); repeatable\n"
            "  --pattern REGEX    receive only the names that fully match REGEX\n"
            "  --no-resume        start every file from the beginning\n"
            "  --overwrite        replace existing files instead of adding (1), (2) to the name\n"
            "  --accept-terms     accept the partner's terms for a shared link and receive it\n"
            "  --partner-url URL  the partner's service for shared links (TROVANTI_PARTNER_URL)\n"
            "  --limit-rate RATE  at most RATE bytes per second per file (e.g. 500K, 20M)\n";
    } else if (command == "listen") {
        text =
            "Usage: trovanti-cli listen [--once] [--json]\n"
            "Prints the keys other devices push to this one as they arrive, until Ctrl-C.\n"
            "  --once             print what is pending and exit\n";
    } else if (command == "devices") {
        text =
            "Usage: trovanti-cli devices\n"
            "Lists the devices of the signed-in user (sign in with 'trovanti-cli login').\n";
    } else if (command == "nearby") {
        text =
            "Usage: trovanti-cli nearby [--publish]\n"
            "Lists devices published nearby.\n"
            "  --publish          first make this device visible to nearby searches\n";
    } else if (command == "login") {
        text =
            "Usage: trovanti-cli login USER_ID [--password-stdin]\n"
            "Signs USER_ID in on this device; the password is asked for without echo, or read\n"
            "as the first line of standard input with --password-stdin.\n";
    } else if (command == "register") {
        text =
            "Usage: trovanti-cli register USER_ID [--name NAME] [--password-stdin]\n"
            "Creates a user account (then sign in with 'trovanti-cli login USER_ID').\n";
    } else if (command == "logout") {
        text = "Usage: trovanti-cli logout\nSigns the user out; the device stays registered.\n";
    } else if (command == "whoami") {
        text =
            "Usage: trovanti-cli whoami [--json]\n"
            "Prints this device's id, its profile name and the signed-in user, registering the\n"
            "device with the service first when it has no id yet.\n";
    } else {
        // Any name not matched above, including "help" and the empty command, gets this program
        // overview.
        text =
            "Usage: trovanti-cli COMMAND [OPTIONS] [ARGS]\n"
            "Moves files between devices through a Trovanti service.\n\n"
            "Commands:\n"
            "  send PATH...       share files and folders under a new key\n"
            "  receive KEY        receive the files of a key\n"
            "  listen             print keys pushed to this device\n"
            "  devices            list the signed-in user's devices\n"
            "  nearby             list devices published nearby\n"
            "  login USER_ID      sign a user in on this device\n"
            "  logout             sign the user out\n"
            "  register USER_ID   create a user account\n"
            "  whoami             this device's id, profile name and user\n\n"
            "'trovanti-cli COMMAND --help' describes a command.\n"
            "Exit status: 0 success, 1 failure (reason on standard error), 2 usage error,\n"
            "130 interrupted (partial files are kept for a later resume).\n";
    }
    return text;
}
