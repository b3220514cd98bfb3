/*
 * Builds the service's settings from an optional config file and the command line, then checks
 * them and fills in derived defaults. Parse first scans for --help, --version and --config. The
 * config file is read next: each "name = value" line is turned into a "--name value" pair and fed
 * to the same parseArgs as the command line. The command line follows, so its options overwrite
 * the file's, and finish then validates and completes the result. Every path that returns false
 * sets message and exitCode: 0 for help and version, 2 for any error.
 */
#include "service/ServiceOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "common/HttpRange.h"
#include "common/Version.h"
#include "service/AddressList.h"
#include "service/TrustedProxy.h"

namespace Service {

std::string ServiceOptions::usage()
{
    // The help text returned for --help and appended to most command-line errors; option names
    // here match the names parseArgs accepts.
    return "usage: trovanti-service [options]\n"
           "  --bind ADDR            IPv4 address to listen on (default 127.0.0.1; 0.0.0.0 for a home network)\n"
           "  --port N               port of the API, push, file and relay server and link pages (default 8470)\n"
           "  --partner-port N       port of the partner-cloud double, 0 to disable it (default 8471)\n"
           "  --data-dir DIR         state database, relayed files, pictures and log "
           "(default $XDG_DATA_HOME/trovanti-service)\n"
           "  --database URL         sqlite:PATH (default sqlite:DATA-DIR/service.db) or postgresql://USER@HOST/DB,\n"
           "                         which any number of instances may share\n"
           "  --relay-dir DIR        relayed files (default DATA-DIR/relay); instances sharing a database share it\n"
           "  --api-key KEY          application key clients must send as Ostrel-Key (default: the client's "
           "built-in key)\n"
           "  --token-ttl SECONDS    lifetime of access tokens (default 3600)\n"
           "  --public-url URL       base address written into answers and links, e.g. http://192.168.1.5:8470\n"
           "                         (default: the Host the client used)\n"
           "  --partner-public-url URL  the same for the partner double (default http://BIND:PARTNER-PORT)\n"
           "  --key-ttl SECONDS      lifetime of direct and hybrid keys (default 600)\n"
           "  --upload-key-ttl SECONDS  lifetime of upload keys without their own timeout (default 86400)\n"
           "  --push-timeout SECONDS how long a push \"sub\" is held before 504 (default 55)\n"
           "  --pair-timeout SECONDS how long one side of a direct transfer waits for the other (default 30)\n"
           "  --nearby-ttl SECONDS   how long a nearby publication lasts (default 600)\n"
           "  --sweep-interval SECONDS  how often expired keys and their files are removed (default 30)\n"
           "  --lookup-limit N       unknown-key lookups allowed per device and per address ... (default 20)\n"
           "  --lookup-window SECONDS  ... within this window, then 429 (default 60)\n"
           "  --max-body BYTES       largest JSON body accepted, else 413 (default 2097152)\n"
           "  --max-picture BYTES    largest picture upload or partner share, else 413 (default 4194304)\n"
           "  --body-budget BYTES    memory for all buffered bodies together, else 503 (default 67108864)\n"
           "  --header-timeout SECONDS  time a connection has to send its request headers (default 10)\n"
           "  --idle-timeout SECONDS  longest stall of a request or answer in progress (default 60)\n"
           "  --max-connections N    open connections in all (default 4096)\n"
           "  --per-address-connections N  open connections from one source address (default 256)\n"
           "  --workers N            threads running request handlers (default 8)\n"
           "  --abandon-timeout SECONDS  an upload whose sender has been silent this long is abandoned;\n"
           "                         waiting receivers are told (default 60)\n"
           "  --upload-quota BYTES   relay bytes one device may announce over its live keys, 0 for none "
           "(default 0)\n"
           "  --storage-reserve BYTES  free disk space the relay keeps (default 67108864)\n"
           "  --live-keys-per-device N, --live-keys-per-address N  live keys one device / one source address\n"
           "                         may hold (default 500, 2000)\n"
           "  --device-creates-per-minute N, --device-creates-per-hour N  device/create per source address\n"
           "                         (default 150, 1000)\n"
           "  --key-creates-per-minute N, --key-creates-per-hour N  key/create per source address (default 300, 3000)\n"
           "  --user-quota BYTES, --address-quota BYTES  relay bytes one user / one source address may announce\n"
           "                         over its live keys, 0 for none (default 0)\n"
           "  --pushes-per-minute N  key pushes per sender (default 60)\n"
           "  --push-queue N         pending push events per target device (default 100)\n"
           "  --max-push-thumbnail BYTES  largest thumbnail a push carries (default 65536)\n"
           "  --nearby-searches-per-minute N  nearby searches per device (default 10)\n"
           "  --trust-device-ip      direct URLs use the address a device claims instead of its source address\n"
           "  --guess-free N         wrong passwords per user id, device or address before delays start "
           "(default 5)\n"
           "  --guess-max-delay SECONDS  longest delay the doubling after wrong passwords reaches (default 900)\n"
           "  --register-limit N     accounts one device may register per hour; one address 4 times as many "
           "(default 5)\n"
           "  --trusted-proxy ADDR   a reverse proxy on this address names the client in X-Forwarded-For;\n"
           "                         repeat for several proxies (default: none, the header is ignored)\n"
           "  --tls-cert PEM         serve HTTPS with this certificate (chain); needs --tls-key; SIGHUP reads both "
           "again\n"
           "  --tls-key PEM          the certificate's private key (unencrypted PEM)\n"
           "  --log-file PATH        also append the request log to this file (always on standard error);\n"
           "                         SIGHUP reopens it\n"
           "  --metrics-from LIST    addresses and networks allowed to read /metrics, comma-separated\n"
           "                         (default 127.0.0.0/8,::1)\n"
           "  --config PATH          read settings from PATH first: \"name = value\" a line, the names of\n"
           "                         these options without dashes; options given here win\n"
           "  --backup PATH          copy the database (consistently, also while the service runs) to PATH\n"
           "                         and exit\n"
           "  --version              the version\n"
           "  --help                 this text\n";
}

bool ServiceOptions::parse(int argc, char** argv, std::string& message, int& exitCode)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Help and version end parsing at once with exit code 0, wherever they appear and before any
    // other option is checked.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            message = usage();
            exitCode = 0;
            return false;
        }
        if (args[i] == "--version") {
            message = std::string("trovanti-service ") + TROVANTI_VERSION + "\n";
            exitCode = 0;
            return false;
        }
        // Only the path is taken here; parseArgs later passes over --config and its value. With
        // several --config options, the last one names the file.
        if (args[i] == "--config" && i + 1 < args.size())
            configFile = args[i + 1];
    }
    // The file first, so that an option on the command line overrides it.
    if (!configFile.empty() && !readConfig(configFile, message, exitCode))
        return false;
    return parseArgs(args, message, exitCode) && finish(message, exitCode);
}

bool ServiceOptions::readConfig(const std::string& path, std::string& message, int& exitCode)
{
    // Set first so that every early return below reports 2; it is reset to 0 only after the last
    // line is read.
    exitCode = 2;
    std::ifstream in(path);
    if (!in) {
        message = "trovanti-service: cannot read " + path + ": " + std::strerror(errno) + "\n";
        return false;
    }
    auto trim = [](std::string t) {
        const size_t b = t.find_first_not_of(" \t\r");
        const size_t e = t.find_last_not_of(" \t\r");
        return b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
    };
    std::string text;
    // Lines are numbered from 1 for the messages, and a blank line or one starting with '#' is
    // skipped after trimming spaces, tabs and carriage returns.
    for (int number = 1; std::getline(in, text); ++number) {
        const std::string line = trim(text);
        if (line.empty() || line[0] == '#')
            continue;
        const std::string where = "trovanti-service: " + path + ":" + std::to_string(number) + ": ";
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            message = where + "expected \"name = value\"\n";
            return false;
        }
        const std::string name = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // config, backup, help and version cannot be set from the file, nor can an empty name or
        // one that already starts with a dash.
        if (name == "config" || name == "backup" || name == "help" || name == "version" || name.empty() ||
            name[0] == '-') {
            message = where + "unknown setting \"" + name + "\"\n";
            return false;
        }
        std::vector<std::string> args{"--" + name};
        // This flag takes no value on the command line. true becomes the bare flag, and false is
        // skipped, which leaves the default in place.
        if (name == "trust-device-ip") {
            if (value != "true" && value != "false") {
                message = where + name + " takes true or false, not \"" + value + "\"\n";
                return false;
            }
            if (value == "false")
                continue;
        } else {
            args.push_back(value);
        }
        std::string detail;
        // Each setting is parsed alone, so an error names exactly this line of the file.
        if (!parseArgs(args, detail, exitCode)) {
            // The first line of the command line's message, without the program name or the usage.
            detail = detail.substr(0, detail.find('\n'));
            if (detail.rfind("trovanti-service: ", 0) == 0)
                detail = detail.substr(18);
            // parseArgs uses this wording for names it does not know; the file's message names the
            // setting instead.
            if (detail.rfind("unknown or incomplete option", 0) == 0)
                detail = "unknown setting \"" + name + "\"";
            else if (detail.rfind("--" + name, 0) == 0)
                detail = detail.substr(2);  // named as in the file
            message = where + detail + "\n";
            // Set again because parseArgs may leave other values in it.
            exitCode = 2;
            return false;
        }
    }
    exitCode = 0;
    return true;
}

bool ServiceOptions::parseArgs(const std::vector<std::string>& args, std::string& message, int& exitCode)
{
    // Parses an unsigned decimal up to max and stores it as int. Every max passed below is at most
    // 1 GiB (1,073,741,824), which fits an int. A missing value (null text) gets the same message
    // as a bad one.
    auto number = [&](const std::string& flag, const char* text, int& out, uint64_t max) {
        uint64_t v = 0;
        if (!text || !HttpRange::parseDecimal(text, v) || v > max) {
            message = "trovanti-service: " + flag + " needs a number up to " + std::to_string(max) + "\n" + usage();
            exitCode = 2;
            return false;
        }
        out = static_cast<int>(v);
        return true;
    };
    // For byte counts that may pass an int. There is no upper bound, only a check that the text is
    // a decimal number.
    auto big = [&](const std::string& flag, const char* text, uint64_t& out) {
        if (!text || !HttpRange::parseDecimal(text, out)) {
            message = "trovanti-service: " + flag + " needs a number\n" + usage();
            exitCode = 2;
            return false;
        }
        return true;
    };
    auto addProxy = [&](const std::string& text) {
        // The address is stored in the form TrustedProxy::canonical returns, and an empty result
        // means the text was not an IPv4 or IPv6 address. Each --trusted-proxy appends, so the
        // option can be repeated.
        const std::string address = TrustedProxy::canonical(text);
        if (address.empty()) {
            message = "trovanti-service: --trusted-proxy needs an IPv4 or IPv6 address, not " + text + "\n";
            exitCode = 2;
            return false;
        }
        trustedProxies.push_back(address);
        return true;
    };
    // Ten 365-day years, 315,360,000 seconds: the cap for lifetimes and timeouts counted in
    // seconds.
    const uint64_t kSeconds = 10ULL * 365 * 86400;
    const int argc = static_cast<int>(args.size());
    for (int i = 0; i < argc; ++i) {
        const std::string& arg = args[i];
        // Null when the option is the last argument. String options then fall through to the final
        // else as incomplete, and numeric ones report that a number is needed.
        const char* next = i + 1 < argc ? args[i + 1].c_str() : nullptr;
        // The only flag without a value, so continue skips the ++i that would consume the next
        // argument.
        if (arg == "--trust-device-ip") {
            trustDeviceIp = true;
            continue;
        }
        bool ok = true;
        if (arg == "--bind" && next)
            bind = next;
        else if (arg == "--port")
            ok = number(arg, next, port, 65535);
        else if (arg == "--partner-port")
            ok = number(arg, next, partnerPort, 65535);
        else if (arg == "--data-dir" && next)
            dataDir = next;
        else if (arg == "--database" && next)
            database = next;
        else if (arg == "--relay-dir" && next)
            relayDir = next;
        else if (arg == "--api-key" && next)
            apiKey = next;
        else if (arg == "--token-ttl")
            ok = number(arg, next, tokenTtl, kSeconds);
        else if (arg == "--public-url" && next)
            publicUrl = next;
        else if (arg == "--partner-public-url" && next)
            partnerPublicUrl = next;
        else if (arg == "--key-ttl")
            ok = number(arg, next, keyTtl, kSeconds);
        else if (arg == "--upload-key-ttl")
            ok = number(arg, next, uploadKeyTtl, kSeconds);
        else if (arg == "--push-timeout")
            ok = number(arg, next, pushTimeout, 3600);
        else if (arg == "--pair-timeout")
            ok = number(arg, next, pairTimeout, 3600);
        else if (arg == "--nearby-ttl")
            ok = number(arg, next, nearbyTtl, kSeconds);
        else if (arg == "--sweep-interval")
            ok = number(arg, next, sweepInterval, 86400);
        else if (arg == "--lookup-limit")
            ok = number(arg, next, lookupLimit, 1000000);
        else if (arg == "--lookup-window")
            ok = number(arg, next, lookupWindow, 86400);
        else if (arg == "--max-body")
            ok = number(arg, next, maxBody, 1024ULL * 1024 * 1024);
        else if (arg == "--max-picture")
            ok = number(arg, next, maxPicture, 1024ULL * 1024 * 1024);
        else if (arg == "--body-budget")
            ok = big(arg, next, bodyBudget);
        else if (arg == "--header-timeout")
            ok = number(arg, next, headerTimeout, 3600);
        else if (arg == "--idle-timeout")
            ok = number(arg, next, idleTimeout, 86400);
        else if (arg == "--max-connections")
            ok = number(arg, next, maxConnections, 1000000);
        else if (arg == "--per-address-connections")
            ok = number(arg, next, perAddressConnections, 1000000);
        else if (arg == "--workers")
            ok = number(arg, next, workers, 256);
        else if (arg == "--abandon-timeout")
            ok = number(arg, next, abandonTimeout, kSeconds);
        else if (arg == "--upload-quota")
            ok = big(arg, next, uploadQuota);
        else if (arg == "--storage-reserve")
            ok = big(arg, next, storageReserve);
        else if (arg == "--guess-free")
            ok = number(arg, next, guessFree, 1000000);
        else if (arg == "--guess-max-delay")
            ok = number(arg, next, guessMaxDelay, 86400);
        else if (arg == "--register-limit")
            ok = number(arg, next, registerLimit, 1000000);
        else if (arg == "--trusted-proxy" && next)
            ok = addProxy(next);
        else if (arg == "--live-keys-per-device")
            ok = number(arg, next, liveKeysPerDevice, 10000000);
        else if (arg == "--live-keys-per-address")
            ok = number(arg, next, liveKeysPerAddress, 10000000);
        else if (arg == "--device-creates-per-minute")
            ok = number(arg, next, deviceCreatesPerMinute, 10000000);
        else if (arg == "--device-creates-per-hour")
            ok = number(arg, next, deviceCreatesPerHour, 10000000);
        else if (arg == "--key-creates-per-minute")
            ok = number(arg, next, keyCreatesPerMinute, 10000000);
        else if (arg == "--key-creates-per-hour")
            ok = number(arg, next, keyCreatesPerHour, 10000000);
        else if (arg == "--user-quota")
            ok = big(arg, next, userQuota);
        else if (arg == "--address-quota")
            ok = big(arg, next, addressQuota);
        else if (arg == "--pushes-per-minute")
            ok = number(arg, next, pushesPerMinute, 10000000);
        else if (arg == "--push-queue")
            ok = number(arg, next, pushQueue, 10000000);
        else if (arg == "--max-push-thumbnail")
            ok = big(arg, next, maxPushThumbnail);
        else if (arg == "--nearby-searches-per-minute")
            ok = number(arg, next, nearbySearchesPerMinute, 10000000);
        else if (arg == "--log-file" && next)
            logFile = next;
        else if (arg == "--tls-cert" && next)
            tlsCert = next;
        else if (arg == "--tls-key" && next)
            tlsKey = next;
        else if (arg == "--metrics-from" && next) {
            // The text is kept as given; a throwaway AddressList parse only checks it here, so a
            // bad list is refused at start-up.
            metricsFrom = next;
            std::string why;
            if (!AddressList().parse(metricsFrom, why)) {
                message = "trovanti-service: --metrics-from: " + why + "\n";
                exitCode = 2;
                return false;
            }
        } else if (arg == "--config" && next)
            configFile = next;
        else if (arg == "--backup" && next)
            backupPath = next;
        else {
            // Reached both for unknown names and for string options missing their value, e.g.
            // "--bind" as the last argument.
            message = "trovanti-service: unknown or incomplete option " + arg + "\n" + usage();
            exitCode = 2;
            return false;
        }
        // The number, big and addProxy helpers have already set message and exitCode.
        if (!ok)
            return false;
        // Every option that gets here took a value, so the value is skipped. A repeated option
        // keeps the last value, except --trusted-proxy, which accumulates.
        ++i;
    }
    return true;
}

bool ServiceOptions::finish(std::string& message, int& exitCode)
{
    // These lifetimes and timeouts must be at least 1; a value of 0 is accepted by the parser
    // above and refused here.
    if (tokenTtl < 1 || keyTtl < 1 || uploadKeyTtl < 1 || pushTimeout < 1 || sweepInterval < 1 || headerTimeout < 1 ||
        idleTimeout < 1 || abandonTimeout < 1) {
        message = "trovanti-service: time values must be at least 1 second\n";
        exitCode = 2;
        return false;
    }
    if (workers < 1 || maxConnections < 1 || perAddressConnections < 1) {
        message = "trovanti-service: --workers and the connection limits must be at least 1\n";
        exitCode = 2;
        return false;
    }
    // Either both or neither: a certificate without its key, or a key without its certificate, is
    // refused.
    if (tlsCert.empty() != tlsKey.empty()) {
        message = "trovanti-service: --tls-cert and --tls-key go together\n";
        exitCode = 2;
        return false;
    }
    while (!publicUrl.empty() && publicUrl.back() == '/')
        publicUrl.pop_back();
    while (!partnerPublicUrl.empty() && partnerPublicUrl.back() == '/')
        partnerPublicUrl.pop_back();
    // A non-empty XDG_DATA_HOME gives $XDG_DATA_HOME/trovanti-service. Otherwise the path is
    // $HOME/.local/share/trovanti-service, with "." in place of HOME when HOME is unset.
    if (dataDir.empty()) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        dataDir = (xdg && *xdg) ? std::string(xdg) + "/trovanti-service"
                                : std::string(home ? home : ".") + "/.local/share/trovanti-service";
    }
    // The database and relay defaults depend on dataDir, so they are filled only after it is
    // settled.
    if (database.empty())
        database = "sqlite:" + dataDir + "/service.db";
    if (database.compare(0, 7, "sqlite:") != 0 && database.compare(0, 13, "postgresql://") != 0 &&
        database.compare(0, 11, "postgres://") != 0) {
        message = "trovanti-service: --database takes sqlite:PATH or postgresql://..., not \"" + database + "\"\n";
        exitCode = 2;
        return false;
    }
    if (relayDir.empty())
        relayDir = dataDir + "/relay";
    return true;
}

}  // namespace Service
