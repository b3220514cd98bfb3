/*
 * Loads and saves the CLI's INI-style settings, held in memory as a map from section names to
 * key-value maps between load and save. load creates the data directory and parses each line into
 * the current section. save writes the whole map back through a private temporary file and a
 * rename. The credential helpers copy the device fields between this map and an AuthTokenValue,
 * and save only when something changed.
 */
#include "CliConfig.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <boost/filesystem.hpp>

#include "ostrel/AuthTokenValue.h"

namespace {

// Strips spaces, tabs and carriage returns at both ends, and an all-blank string gives an empty
// one; for example " key = v\r" becomes "key = v".
std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return std::string();
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// The key order matches the values array in storeCredentials, which pairs keys and values by
// index.
const char* const kCredentialKeys[] = {"device_id", "device_password", "user_id"};

}  // namespace

CliConfig::CliConfig(const std::string& dataDir) : dataDir_(dataDir) {}

// The first non-empty source wins, and an environment variable set to empty counts as unset. For
// example, with only XDG_DATA_HOME=/x set the result is /x/trovanti-cli; with no HOME either it is
// ./.local/share/trovanti-cli.
std::string CliConfig::resolveDataDir(const std::string& flag)
{
    if (!flag.empty())
        return flag;
    if (const char* env = std::getenv("TROVANTI_DATA_DIR"))
        if (*env)
            return env;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"))
        if (*xdg)
            return std::string(xdg) + "/trovanti-cli";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/trovanti-cli";
}

// Looks up without inserting, unlike set, so reading never adds empty sections or keys.
std::string CliConfig::get(const std::string& section, const std::string& key) const
{
    auto s = sections_.find(section);
    if (s == sections_.end())
        return std::string();
    auto k = s->second.find(key);
    return k == s->second.end() ? std::string() : k->second;
}

void CliConfig::set(const std::string& section, const std::string& key, const std::string& value)
{
    sections_[section][key] = value;
}

bool CliConfig::load(std::string& error)
{
    boost::system::error_code ec;
    boost::filesystem::create_directories(dataDir_, ec);
    // An existing regular file at the path gives no error code but fails is_directory, hence the
    // "not a directory" reason.
    if (ec || !boost::filesystem::is_directory(dataDir_)) {
        error = "cannot create the data directory " + dataDir_ + ": " + (ec ? ec.message() : "not a directory");
        return false;
    }
    std::ifstream in(filePath());
    if (!in) {
        // A missing file counts as an empty config rather than an error, so the first run starts
        // with nothing set.
        if (errno == ENOENT || !boost::filesystem::exists(filePath()))
            return true;
        error = "cannot read " + filePath() + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    std::string section;
    // Parsed values are merged into the existing map. Lines before any header go into the section
    // with the empty name, a later duplicate key overwrites an earlier one, and lines without "="
    // are skipped.
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        sections_[section][trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return true;
}

bool CliConfig::save(std::string& error) const
{
    std::ostringstream text;
    text << "# trovanti-cli settings and device credentials; keep this file private.\n";
    for (const auto& s : sections_) {
        text << "[" << s.first << "]\n";
        for (const auto& kv : s.second)
            text << kv.first << "=" << kv.second << "\n";
    }
    // The process id in the temporary name keeps two processes from writing the same temporary
    // file.
    const std::string tmp = filePath() + ".tmp" + std::to_string(::getpid());
    // A umask of 077 makes fopen create the file with mode 0600 before any secret is written; the
    // old mask is restored right after.
    const mode_t old = ::umask(077);
    FILE* f = std::fopen(tmp.c_str(), "w");
    ::umask(old);
    if (!f) {
        error = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    const std::string body = text.str();
    const bool written = std::fwrite(body.data(), 1, body.size(), f) == body.size();
    const bool closed = std::fclose(f) == 0;
    // rename replaces the old file in one step, so readers see either the old or the new contents.
    // On any failure the temporary file is removed and the old file stays as it was.
    if (!written || !closed || std::rename(tmp.c_str(), filePath().c_str()) != 0) {
        error = "cannot write " + filePath() + ": " + std::strerror(errno);
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

void CliConfig::loadCredentials(Ostrel::AuthTokenValue& token) const
{
    // Absent keys give empty strings, so a fresh config yields an empty token.
    token.deviceId = get("device", "device_id");
    token.devicePassword = get("device", "device_password");
    token.userId = get("device", "user_id");
    // Written by versions that kept the password: it signs in once more, then it is deleted.
    token.userPassword = get("device", "user_password");
}

bool CliConfig::storeCredentials(const Ostrel::AuthTokenValue& token, std::string& error)
{
    // The user's password is never kept: the device stays bound to its user at the service and
    // renews as that user with its own credentials.
    const std::string values[] = {token.deviceId, token.devicePassword, token.userId};
    // An older file's password stays only until a sign-in has succeeded (or dropped the user).
    bool changed = false;
    // The old password is dropped when the token has none, or once a sign-in has produced an auth
    // token; removing an existing key counts as a change.
    if (token.userPassword.empty() || !token.authToken.empty())
        changed = sections_["device"].erase("user_password") > 0;
    // Only keys whose values differ are set; when nothing changed the file is not written and the
    // result is true.
    for (size_t i = 0; i < 3; ++i) {
        if (get("device", kCredentialKeys[i]) != values[i]) {
            set("device", kCredentialKeys[i], values[i]);
            changed = true;
        }
    }
    return !changed || save(error);
}
