/*
 * Keeps the service's secrets and throttles guessing. GuessLimiter holds per-key failure counters
 * with exponentially growing delays, and remembers which addresses or origins have succeeded for
 * each subject. Credentials::open loads or creates the 64-hex key, then converts stored secrets
 * and relay folder names to SHA-256 digests. digest gives unkeyed lookup values and derive gives
 * values keyed by the service key. guarded runs a caller's check inside the limiter: it refuses
 * while a delay holds and records the outcome afterwards.
 */
#include "service/Credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "service/Crypto.h"
#include "service/RequestLog.h"
#include "service/ServiceOptions.h"
#include "service/Store.h"

namespace Service {

namespace {

// A counter idle longer than this starts again from zero.
constexpr auto kForget = std::chrono::hours(24);
// Cap on both the failure counters and the remembered subjects.
constexpr size_t kMaxEntries = 100000;

// Two lowercase characters per byte, so a SHA-256 digest becomes the 64 characters the length
// checks below look for.
std::string hex(const unsigned char* data, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

bool isHex(const std::string& s)
{
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Rows written by a version that kept the secret itself: hashed in place. A digest is 64 hex
// characters; the secrets handed out are shorter, so each row is converted once.
void hashColumn(Store& store, const std::string& table, const std::string& column)
{
    // Values already 64 long are taken as digests, so each open converts only what is left. NULL
    // and empty values are left as they are.
    const auto rows = store.query("SELECT " + column + " FROM " + table + " WHERE " + column +
                                  " IS NOT NULL AND length(" + column + ")<>64 AND " + column + "<>''");
    for (const Row& r : rows)
        store.exec("UPDATE " + table + " SET " + column + "=? WHERE " + column + "=?",
                   {Credentials::digest(r[0].str()), r[0].str()});
    if (!rows.empty())
        RequestLog::line("hashed " + std::to_string(rows.size()) + " stored secret(s) in " + table);
}

// Relay folders used to be named by the relay token itself.
void renameRelayFolders(const std::string& dataDir)
{
    std::error_code ec;
    const std::filesystem::path relay = std::filesystem::path(dataDir) / "relay";
    for (const auto& entry : std::filesystem::directory_iterator(relay, ec)) {
        const std::string name = entry.path().filename().string();
        // Skips names that are already 64 long, that are not hex, or that are not folders. The
        // error_code overloads do not throw, so a missing relay folder just gives an empty loop.
        if (name.size() == 64 || !isHex(name) || !entry.is_directory(ec))
            continue;
        std::filesystem::rename(entry.path(), relay / Credentials::digest(name), ec);
        if (ec)
            RequestLog::line("cannot rename relay folder " + name.substr(0, 4) + "*: " + ec.message());
    }
}

}  // namespace

int GuessLimiter::wait(const std::string& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end())
        return 0;
    const auto now = Clock::now();
    if (it->second.until <= now)
        return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(it->second.until - now).count();
    // The result rounds up, so 1001 ms left gives 2 s. An unknown key or a delay that has passed
    // gives 0.
    return static_cast<int>((left + 999) / 1000);
}

void GuessLimiter::failed(const std::string& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = Clock::now();
    if (entries_.size() >= kMaxEntries)
        prune(now);
    Entry& e = entries_[key];
    if (e.failures > 0 && now - e.last > kForget)
        e = Entry();
    ++e.failures;
    e.last = now;
    if (e.failures >= free_) {
        // The first free_ - 1 failures cost nothing. With free_ 5, the 5th failure waits 1 s, the
        // 6th 2 s and the 7th 4 s, up to maxDelay_. Capping at 30 doublings keeps the shift in
        // range.
        const int doublings = std::min(e.failures - free_, 30);
        const int64_t delay = std::min<int64_t>(int64_t(1) << doublings, maxDelay_);
        e.until = now + std::chrono::seconds(delay);
    }
}

void GuessLimiter::remember(const std::string& subject, const std::string& origin)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared wholesale at the cap. Each subject keeps at most 64 origins, and later ones are not
    // recorded.
    if (known_.size() >= kMaxEntries)
        known_.clear();
    std::set<std::string>& origins = known_[subject];
    if (origins.size() < 64)
        origins.insert(origin);
}

bool GuessLimiter::remembered(const std::string& subject, const std::string& origin)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = known_.find(subject);
    return it != known_.end() && it->second.count(origin) > 0;
}

void GuessLimiter::prune(Clock::time_point now)
{
    for (auto it = entries_.begin(); it != entries_.end();)
        it = now - it->second.last > kForget || it->second.failures < free_ ? entries_.erase(it) : std::next(it);
    // Still full under a flood from very many sources: the oldest counters go first would be
    // fairer, but a wholesale reset keeps memory bounded and costs an attacker its delays too.
    if (entries_.size() >= kMaxEntries)
        entries_.clear();
}

// An address may register four times as often per hour as one device.
Credentials::Credentials(const ServiceOptions& options)
    : guesses(options.guessFree, options.guessMaxDelay),
      registrationsPerDevice(options.registerLimit, 3600),
      registrationsPerAddress(options.registerLimit * 4, 3600)
{
}

bool Credentials::open(const std::string& dataDir, Store& store, std::string& error)
{
    // INSERT OR IGNORE lets the first instance's key win; every later instance reads the same row.
    if (store.shared()) {
        // Instances sharing a database must derive the same secrets: the key lives there, made
        // by whichever instance came first.
        store.exec("INSERT OR IGNORE INTO settings(name, value) VALUES('secret_key', ?)", {Crypto::randomHex(32)});
        const auto rows = store.query("SELECT value FROM settings WHERE name='secret_key'");
        if (rows.empty() || rows[0][0].str().size() != 64 || !isHex(rows[0][0].str())) {
            error = "cannot read the service's key from the database";
            return false;
        }
        key_ = rows[0][0].str();
        return true;
    }
    // A missing, short or corrupt file gets a new key written in its place, which changes every
    // value derive gives. chmod is applied afterwards as well, because open's mode only applies
    // when the file is created.
    const std::string path = dataDir + "/secret.key";
    std::ifstream in(path);
    std::getline(in, key_);
    if (key_.size() != 64 || !isHex(key_)) {
        key_ = Crypto::randomHex(32);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string text = key_ + "\n";
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0) {
            error = "cannot write " + path;
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        ::close(fd);
    }
    ::chmod(path.c_str(), 0600);
    // Rows already converted are skipped, so repeated opens change nothing more.
    hashColumn(store, "tokens", "token");
    hashColumn(store, "relay_writers", "write_token");
    hashColumn(store, "relay_readers", "read_token");
    hashColumn(store, "devices", "picture_token");
    hashColumn(store, "partner_tokens", "token");
    hashColumn(store, "partner_users", "refresh_token");
    renameRelayFolders(dataDir);
    return true;
}

// Unsalted and deterministic, so the digest can be stored and matched with WHERE column=?.
std::string Credentials::digest(const std::string& secret)
{
    unsigned char out[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), out);
    return hex(out, sizeof out);
}

// HMAC-SHA256 over "purpose:value" with the service key, cut to the first 16 bytes, giving 32 hex
// characters. Instances sharing the key derive equal values.
std::string Credentials::derive(const std::string& purpose, const std::string& value) const
{
    const std::string message = purpose + ":" + value;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &length);
    return hex(out, 16);
}

bool Credentials::verify(bool known, const std::string& salt, const std::string& hash, const std::string& secret)
{
    static const std::string dummySalt = Crypto::randomHex(8);
    static const std::string dummyHash = Crypto::hashSecret(dummySalt, Crypto::randomHex(16));
    // An unknown subject still runs one verification against a dummy hash before failing.
    if (!known) {
        Crypto::verifySecret(dummySalt, dummyHash, secret);
        return false;
    }
    return Crypto::verifySecret(salt, hash, secret);
}

Credentials::Outcome Credentials::guarded(const std::string& subject, const std::string& address,
                                          const std::string& origin, const std::function<bool()>& check)
{
    Outcome outcome;
    // The "a:" prefix keeps address counters apart from subject counters in the same map.
    const std::string addressKey = "a:" + address;
    const bool trusted =
        guesses.remembered(subject, addressKey) || (!origin.empty() && guesses.remembered(subject, origin));
    // The address delay always applies. The subject's delay is skipped when this address or origin
    // has succeeded for it before, so failures from elsewhere do not lock out a known client.
    outcome.retryAfter = std::max(guesses.wait(addressKey), trusted || subject.empty() ? 0 : guesses.wait(subject));
    if (outcome.retryAfter > 0)
        return outcome;
    outcome.ok = check();
    if (outcome.ok && !subject.empty()) {
        guesses.remember(subject, addressKey);
        if (!origin.empty())
            guesses.remember(subject, origin);
    } else if (!outcome.ok) {
        // A failure counts against both the address and the subject, and a success is remembered
        // for both.
        guesses.failed(addressKey);
        if (!subject.empty())
            guesses.failed(subject);
    }
    return outcome;
}

Response tooManyAttempts(int retryAfter)
{
    Response r = Response::json(429, "{\"error\":\"too_many_attempts\"}");
    // Retry-After is never below 1.
    r.headers.push_back({"Retry-After", std::to_string(std::max(retryAfter, 1))});
    return r;
}

}  // namespace Service
