/*
 * Builds the per-run state that commands share: the parsed options, the output mode, the config
 * file, the engine settings and the credentials token. The constructor only picks the output mode
 * and the data directory. prepare, run before the first task, loads the file, resolves each
 * setting through pick, checks the URLs, the CA file and the port, and sets process-wide Ostrel
 * options. attach hands a task the shared token and engine settings, and saveCredentials writes
 * the token back to the file.
 */
#include "CliContext.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "ostrel/BaseTask.h"
#include "ostrel/Defaults.h"
#include "ostrel/HttpServer.h"
#include "ostrel/StringUtil.h"

namespace {

// Command line, then environment, then the settings file, then the built-in default.
std::string pick(const CliOptions& options, const char* flag, const char* env, const CliConfig& config, const char* key,
                 const std::string& fallback)
{
    // options.has is checked rather than the value, so a flag given with an empty value still
    // beats the environment and the file.
    if (options.has(flag))
        return options.value(flag);
    if (const char* e = std::getenv(env))
        if (*e)
            return e;
    const std::string stored = config.get("settings", key);
    return stored.empty() ? fallback : stored;
}

// Where a setting came from, for a message about a bad value.
std::string sourceOf(const CliOptions& options, const char* flag, const char* env, const CliConfig& config,
                     const char* key)
{
    // Follows pick's order, so the message names the flag or variable that supplied the value.
    if (options.has(flag))
        return std::string("--") + flag;
    if (const char* e = std::getenv(env))
        if (*e)
            return env;
    return std::string(key) + " in " + config.filePath();
}

// Only HTTP(S) reaches the service; anything else would hang or talk to the wrong thing.
bool isHttpUrl(const std::string& url)
{
    // Only the first eight characters are lowered, which is enough to compare the scheme without
    // regard to case.
    std::string lower;
    for (char c : url.substr(0, 8))
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t hostAt = 0;
    if (lower.compare(0, 7, "http://") == 0)
        hostAt = 7;
    else if (lower.compare(0, 8, "https://") == 0)
        hostAt = 8;
    else
        return false;
    if (hostAt >= url.size() || url[hostAt] == '/' || url[hostAt] == ':' || url[hostAt] == '?' || url[hostAt] == '#')
        return false;
    // A single whitespace or control character anywhere fails the whole URL.
    for (char c : url)
        if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string hostName()
{
    // One byte of the zeroed buffer is kept out of reach of gethostname, so the string stays
    // terminated even if the name is cut short.
    char name[256] = {0};
    if (::gethostname(name, sizeof(name) - 1) != 0 || !name[0])
        return "trovanti-cli";
    return name;
}

// Each character is one of 16 lowercase hex digits drawn from std::random_device; the push id
// below uses 24 of them.
std::string randomHex(size_t length)
{
    std::random_device rd;
    std::string s;
    const char* digits = "0123456789abcdef";
    for (size_t i = 0; i < length; ++i)
        s += digits[rd() % 16];
    return s;
}

}  // namespace

// config gets the data directory from --data-dir or its fallbacks; nothing is read from disk yet.
CliContext::CliContext(const CliOptions& opts)
    : options(opts), config(CliConfig::resolveDataDir(opts.value("data-dir")))
{
    // --json takes precedence over --quiet. Without either, a terminal on stdout gets Terminal
    // output and a pipe or file gets Plain.
    if (options.has("json"))
        output = Output::Json;
    else if (options.has("quiet"))
        output = Output::Quiet;
    else
        output = ::isatty(STDOUT_FILENO) ? Output::Terminal : Output::Plain;
}

bool CliContext::prepare(std::string& error)
{
    // prepared_ is set before any work, so later calls return true without repeating it, whatever
    // the outcome of the first call.
    if (prepared_)
        return true;
    prepared_ = true;
    if (!config.load(error))
        return false;
    engine.apiUrl = pick(options, "api-url", "TROVANTI_API_URL", config, "api_url", Ostrel::Defaults::kApiUrl);
    engine.pushUrl = pick(options, "push-url", "TROVANTI_PUSH_URL", config, "push_url", Ostrel::Defaults::kPushUrl);
    if (!isHttpUrl(engine.apiUrl))
        throw CliOptions::UsageError(sourceOf(options, "api-url", "TROVANTI_API_URL", config, "api_url") +
                                     " must be an http:// or https:// URL, not '" + engine.apiUrl + "'");
    if (!isHttpUrl(engine.pushUrl))
        throw CliOptions::UsageError(sourceOf(options, "push-url", "TROVANTI_PUSH_URL", config, "push_url") +
                                     " must be an http:// or https:// URL, not '" + engine.pushUrl + "'");
    // Both URLs end in "/" from here on.
    if (!engine.apiUrl.empty() && engine.apiUrl.back() != '/')
        engine.apiUrl += '/';
    if (!engine.pushUrl.empty() && engine.pushUrl.back() != '/')
        engine.pushUrl += '/';
    engine.caFile = pick(options, "ca-file", "TROVANTI_CA_FILE", config, "ca_file", "");
    if (!engine.caFile.empty() && ::access(engine.caFile.c_str(), R_OK) != 0)
        throw CliOptions::UsageError(sourceOf(options, "ca-file", "TROVANTI_CA_FILE", config, "ca_file") +
                                     ": cannot read '" + engine.caFile + "'");
    const std::string apiKey =
        pick(options, "api-key", "TROVANTI_API_KEY", config, "api_key", Ostrel::Defaults::kApiKey);
    Ostrel::BaseTask::setApiKey(apiKey.c_str());
    const std::string port = pick(options, "port", "TROVANTI_PEER_PORT", config, "peer_port", "");
    if (!port.empty()) {
        char* end = nullptr;
        const long n = std::strtol(port.c_str(), &end, 10);
        // strtol must consume the whole string and give a value from 1 to 65535, so "8080x", "0"
        // and "70000" are all rejected.
        if (!end || *end || n < 1 || n > 65535)
            throw CliOptions::UsageError(sourceOf(options, "port", "TROVANTI_PEER_PORT", config, "peer_port") +
                                         " must be a port number from 1 to 65535, not '" + port + "'");
        // The given port becomes the only candidate for Ostrel's HTTP server.
        Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(n)});
    }
    engine.profileName =
        Ostrel::fromUtf8(pick(options, "profile-name", "TROVANTI_PROFILE_NAME", config, "profile_name", hostName()));
    // The service only needs a stable per-device value here; make one on first use.
    engine.pushId = config.get("settings", "push_id");
    // A push id is created once and saved right away, so later runs reuse the same value; if that
    // save fails, prepare fails.
    if (engine.pushId.empty()) {
        engine.pushId = "cli-" + randomHex(24);
        config.set("settings", "push_id", engine.pushId);
        if (!config.save(error))
            return false;
    }
    // Credentials are read only after the file is loaded and the push id is saved.
    config.loadCredentials(token);

    verbose = options.has("verbose");
    // In verbose mode Ostrel's debug text, narrow or wide, goes to stderr, and a null text prints
    // nothing.
    if (verbose) {
        Ostrel::BaseTask::setDebugLogCallback(
            [](int, const char* text) { std::fprintf(stderr, "%s", text ? text : ""); },
            [](int, const wchar_t* text) { std::fprintf(stderr, "%ls", text ? text : L""); });
    }
    return true;
}

void CliContext::attach(Ostrel::BaseTask& task)
{
    task.setAuthTokenValue(&token);
    task.setOptionValues(&engine);
}

// A failed save is only a warning on stderr and does not change the command's result.
void CliContext::saveCredentials()
{
    std::string error;
    if (!config.storeCredentials(token, error))
        std::fprintf(stderr, "trovanti-cli: warning: %s\n", error.c_str());
}
