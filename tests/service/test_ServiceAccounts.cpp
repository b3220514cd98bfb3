/*
 * Starts the service as a separate process and drives its account endpoints over HTTP. It checks
 * guessing limits, password and user-id rules, registration limits, revocation of sessions and
 * bindings, stored digests, file permissions, upgrade of older data, and forwarded-address
 * handling. SourceAddress objects choose which loopback address requests appear to come from while
 * they exist, so per-address limits can be exercised from one machine. Some tests open the
 * service's SQLite database directly, and the upgrade test stops the service before editing it.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TestHttp.h"
#include "common/Base64.h"
#include "service/TrustedProxy.h"
#include "support/ServiceProcess.h"
#include "support/TempDir.h"

using namespace TestHttp;
using TestSupport::ServiceProcess;

namespace {

// A password that passes the service's rules, used wherever strength is not what is tested.
const char* const kStrong = "plum-Orbit-42x";

Json::Value object() { return Json::Value(Json::objectValue); }

// The body shared by registration, sign-in and password change.
Json::Value credentials(const std::string& user, const std::string& password)
{
    Json::Value v(Json::objectValue);
    v["user_id"] = user;
    v["password"] = password;
    return v;
}

// Registers `user` from device `d` and signs that device in; the user token.
std::string signUp(const Client& client, Device& d, const std::string& user, const std::string& password = kStrong)
{
    // Registration is authorised by the device token. The sign-in then replaces d.token with the
    // user token, so later calls through d act as the user.
    Result r = client.api("user/register", credentials(user, password), d.token);
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.json().isMember("error")) << r.body;
    r = client.api("auth/user", credentials(user, password), d.token);
    EXPECT_EQ(r.status, 200) << r.body;
    d.token = r.json()["access_token"].asString();
    return d.token;
}

// Returns the first column of every row as text, with NULL as empty. A failed open or prepare
// yields an empty vector instead of failing the test. The open mode has no create flag, so a
// missing file fails rather than becoming an empty database.
std::vector<std::string> column(const std::string& db, const std::string& sql)
{
    std::vector<std::string> out;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        return out;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out.push_back(text ? text : "");
        }
    // Finalizing a null statement is harmless, so this also runs after a failed prepare.
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

// Returns false if the open or any of the statements fails. Unlike column, plain sqlite3_open
// creates the file when it is absent.
bool execSql(const std::string& db, const std::string& sql)
{
    sqlite3* h = nullptr;
    const bool ok = sqlite3_open(db.c_str(), &h) == SQLITE_OK &&
                    sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(h);
    return ok;
}

// Permission bits only, such as 0600, or -1 when the path does not exist.
int modeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// Empty for a missing file, so reading an absent "-wal" file adds nothing.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string header(const Result& r, const std::string& name)
{
    const auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string() : it->second;
}

// Uses the steady clock, so changes to the wall clock cannot skew the timing.
double millisOf(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The first five wrong passwords from one address get 401, and the sixth attempt is held for one
// second. The hold covers that address for any user id, and the user id from other addresses, but
// not the owner's device on its earlier address.
TEST(ServiceAccounts, GuessingIsHeldBackPerAddressAndUserButNotTheOwnerElsewhere)
{
    ServiceProcess service;
    Client client(service);
    Device owner = client.newDevice("owner");
    signUp(client, owner, "victim01");

    Device third;
    {
        SourceAddress from("127.0.0.3");
        third = client.newDevice("third");
    }
    Device attacker;
    {
        SourceAddress from("127.0.0.2");
        attacker = client.newDevice("attacker");
        // The first five failures are answered normally, and only the attempt after them is held.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(
                client.api("auth/user", credentials("victim01", "guess-" + std::to_string(i)), attacker.token).status,
                401)
                << i;
        // Held back now: even the right password is not tried.
        const Result held = client.api("auth/user", credentials("victim01", kStrong), attacker.token);
        EXPECT_EQ(held.status, 429) << held.body;
        EXPECT_EQ(header(held, "retry-after"), "1");
        // Another user id from the same address is held back too.
        EXPECT_EQ(client.api("auth/user", credentials("someone", "guess-x"), attacker.token).status, 429);
    }
    {
        // A third machine that never signed in as the victim meets the per-user delay.
        SourceAddress from("127.0.0.3");
        // This address never failed before, so only the per-user hold can explain the 429.
        const Result r = client.api("auth/user", credentials("victim01", "guess-3"), third.token);
        EXPECT_EQ(r.status, 429) << r.body;
        EXPECT_FALSE(header(r, "retry-after").empty());
    }
    // The owner, on the address and device that signed in before, is not locked out.
    const Result mine = client.api("auth/user", credentials("victim01", kStrong), owner.token);
    EXPECT_EQ(mine.status, 200) << mine.body;

    // The delay doubles with each further failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    SourceAddress from("127.0.0.2");
    EXPECT_EQ(client.api("auth/user", credentials("victim01", "guess-6"), attacker.token).status, 401);
    const Result again = client.api("auth/user", credentials("victim01", "guess-7"), attacker.token);
    EXPECT_EQ(again.status, 429);
    EXPECT_EQ(header(again, "retry-after"), "2");
    // The guessing device was never bound to the victim.
    const Result list = client.api("user/device/list", object(), mine.json()["access_token"].asString());
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(list.json()["device"].size(), 1u);
    EXPECT_EQ(list.json()["device"][0]["device_id"].asString(), owner.id);
}

// Each malformed Authorization header is refused with 401. Then the guessing limit seen for user
// sign-in applies to device Basic credentials too.
TEST(ServiceAccounts, BasicCredentialsAreGuardedAndMalformedOnesRefused)
{
    ServiceProcess service;
    Client client(service);
    const Device victim = client.newDevice("victim");
    // Requests are built by hand so that the Authorization header can be anything.
    const Headers key = {"Content-Type: application/json", "Ostrel-Key: " + service.apiKey()};
    auto withAuth = [&](const std::string& header) {
        Headers h = key;
        h.push_back(header);
        return request("POST", service.apiUrl() + "auth/device", "{}", h);
    };
    // Each case breaks one rule: a missing value, undecodable base64, no ':' separator, an empty
    // id, a 300-character id, a 3000-character password, or a scheme other than Basic.
    const std::vector<std::pair<std::string, std::string>> malformed = {
        {"no scheme value", "Authorization: Basic"},
        {"not base64", "Authorization: Basic !!!!"},
        {"no colon", "Authorization: Basic " + Base64::encode(victim.id)},
        {"empty id", "Authorization: Basic " + Base64::encode(":" + victim.password)},
        {"over-long id", "Authorization: Basic " + Base64::encode(std::string(300, 'a') + ":x")},
        {"over-long password", "Authorization: Basic " + Base64::encode(victim.id + ":" + std::string(3000, 'p'))},
        {"other scheme", "Authorization: Digest " + victim.id},
    };
    for (const auto& c : malformed)
        EXPECT_EQ(withAuth(c.second).status, 401) << c.first;

    SourceAddress from("127.0.0.2");
    Device wrong = victim;
    for (int i = 0; i < 5; ++i) {
        wrong.password = "0000000000000000000000000000000" + std::to_string(i);
        EXPECT_EQ(client.apiBasic("auth/device", object(), wrong).status, 401) << i;
    }
    // After five failures from this address, even the correct device password is held.
    const Result held = client.apiBasic("auth/device", object(), victim);
    EXPECT_EQ(held.status, 429);
    EXPECT_EQ(header(held, "retry-after"), "1");
    // Basic on another endpoint meets the same limit.
    EXPECT_EQ(client.apiBasic("device/update", object(), victim).status, 429);
    {
        // The device itself, where it signed in before, still gets in.
        SourceAddress home("127.0.0.1");
        EXPECT_EQ(client.apiBasic("auth/device", object(), victim).status, 200);
    }
}

// Compares median times of failed sign-ins for a registered id and for never-registered ids, which
// must stay within 0.6 to 1.7 times each other. The raised guessing allowance keeps the up to 150
// failures from being held.
TEST(ServiceAccounts, UnknownUserIdsCostAsMuchAsKnownOnes)
{
    ServiceProcess::Options options;
    options.extraArgs = {"--guess-free", "1000"};
    ServiceProcess service(options);
    Client client(service);
    Device d = client.newDevice();
    signUp(client, d, "timing01");
    // Interleaved, so that a busy moment of the machine hits both alike; medians ignore outliers. A
    // round spoilt by a machine busy for longer is measured again: the fault (hashing only known ids
    // made unknown ones about six times faster) shows in every round.
    double k = 0, u = 0;
    for (int round = 0; round < 3; ++round) {
        std::vector<double> known, unknown;
        for (int i = 0; i < 25; ++i) {
            known.push_back(
                millisOf([&] { client.api("auth/user", credentials("timing01", "wrong-pass-1"), d.token); }));
            unknown.push_back(millisOf([&] {
                // Each unknown id is new (round 1, i 7 gives "nobody107"), so no per-user hold
                // builds up on it.
                client.api("auth/user", credentials("nobody" + std::to_string(round * 100 + i), "wrong-pass-1"),
                           d.token);
            }));
        }
        std::sort(known.begin(), known.end());
        std::sort(unknown.begin(), unknown.end());
        // The middle of 25 sorted samples, index 12.
        k = known[known.size() / 2];
        u = unknown[unknown.size() / 2];
        // Stops once a round lands in range. Otherwise the last round's medians are checked.
        if (u > 0.6 * k && u < 1.7 * k)
            break;
    }
    EXPECT_GT(u, 0.6 * k) << "known " << k << " ms, unknown " << u << " ms";
    EXPECT_LT(u, 1.7 * k) << "known " << k << " ms, unknown " << u << " ms";
}

// Each pair is registered, then used to sign in: 200 if it was accepted, otherwise 401. The
// exception is 400 for an id over 64 characters or a password over 1024, which sign-in rejects
// outright.
TEST(ServiceAccounts, PasswordRules)
{
    ServiceProcess::Options options;
    // The raised limits keep the 20 registrations from these devices clear of 429.
    options.extraArgs = {"--register-limit", "100", "--guess-free", "1000"};
    ServiceProcess service(options);
    Client client(service);
    Device d = client.newDevice();
    struct Case {
        std::string user, password, error;  // error empty: accepted
    };
    // Refused passwords include short ones, a repeated letter, the id itself in another case, the
    // id's part before '@', common words, a 130-character one, and an empty one. Spaces are
    // allowed. Refused ids also include 65 characters, 2 characters, and a space.
    const std::vector<Case> cases = {
        {"rules01", "short7!", "invalid_password"},
        {"rules02", "aaaaaaaaaaaa", "invalid_password"},
        {"rules03", "rules03", "invalid_password"},
        {"Rules04longer", "rules04LONGER", "invalid_password"},
        {"rules05@example.com", "rules05@example.com", "invalid_password"},
        {"rulesix06long@example.com", "RULESIX06LONG", "invalid_password"},
        {"rules07", "password", "invalid_password"},
        {"rules08", "Qwertyuiop", "invalid_password"},
        {"rules09", "password9", "invalid_password"},
        {"rules10", "iloveyou", "invalid_password"},
        {"rules11", std::string(129, 'x') + "y", "invalid_password"},
        {"rules12", "", "invalid_password"},
        {"rules13", "Tangerine-Hop-81", ""},
        {"rules14", "zq7 vlm2 kp", ""},
        {"v\xd1\x96"
         "ctim",
         kStrong, "invalid_user_id"},                  // Cyrillic look-alike letters
        {"ｖｉｃｔｉｍ", kStrong, "invalid_user_id"},  // fullwidth forms
        {std::string(65, 'u'), kStrong, "invalid_user_id"},
        {"ab", kStrong, "invalid_user_id"},
        {"has space", kStrong, "invalid_user_id"},
    };
    for (const Case& c : cases) {
        const Result r = client.api("user/register", credentials(c.user, c.password), d.token);
        ASSERT_EQ(r.status, 200) << c.user;
        EXPECT_EQ(r.json()["error"].asString(), c.error) << c.user << " / " << c.password;
        // Refused or not, a sign-in tells whether anything was stored.
        const long login = client.api("auth/user", credentials(c.user, c.password), d.token).status;
        // The 65-character id gives 400, but the 130-character password only gives 401.
        EXPECT_EQ(login, c.error.empty() ? 200 : (c.user.size() > 64 || c.password.size() > 1024 ? 400 : 401))
            << c.user;
    }

    // A change of password follows the same rules.
    Device owner = client.newDevice();
    const std::string token = signUp(client, owner, "changer01");
    // Unlike registration, which answers 200 with an error field, a weak change is refused with
    // 400. The sign-in afterwards shows the old password still works.
    for (const char* weak : {"changer01", "12345678", "bbbbbbbbb", "short"}) {
        const Result r = client.api("user/update", credentials("", weak), token);
        EXPECT_EQ(r.status, 400) << weak;
        EXPECT_EQ(r.json()["error"].asString(), "invalid_password") << weak;
    }
    EXPECT_EQ(client.api("auth/user", credentials("changer01", kStrong), owner.token).status, 200);
}

// A second registration differing only in case is refused, and nothing is stored for it. Sign-in
// in any case returns the id as first written.
TEST(ServiceAccounts, UserIdsAreUniqueWithoutRegardToCase)
{
    ServiceProcess service;
    Client client(service);
    Device d = client.newDevice();
    signUp(client, d, "Victim5");
    const Result twin = client.api("user/register", credentials("victim5", "Other-Pass-77"), d.token);
    EXPECT_EQ(twin.json()["error"].asString(), "exist_user_id");
    EXPECT_EQ(client.api("auth/user", credentials("victim5", "Other-Pass-77"), d.token).status, 401);
    const Result login = client.api("auth/user", credentials("VICTIM5", kStrong), d.token);
    ASSERT_EQ(login.status, 200);
    EXPECT_EQ(login.json()["user_id"].asString(), "Victim5");
}

// A limit of 3 per device gives the address four times that, 12, shared by all its devices.
TEST(ServiceAccounts, RegistrationsPerDeviceAndAddressAreLimited)
{
    ServiceProcess::Options options;
    options.extraArgs = {"--register-limit", "3"};
    ServiceProcess service(options);
    Client client(service);
    const Device d = client.newDevice();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client.api("user/register", credentials("many" + std::to_string(i), kStrong), d.token)
                      .json()["error"]
                      .asString(),
                  "");
    const Result r = client.api("user/register", credentials("many9", kStrong), d.token);
    EXPECT_EQ(r.status, 429);
    EXPECT_FALSE(header(r, "retry-after").empty());
    EXPECT_EQ(client.api("auth/user", credentials("many9", kStrong), d.token).status, 401) << "nothing was stored";
    // Other devices of the same address share its larger allowance (4 times the device's).
    int accepted = 0;
    // The address has already used 3 of its 12, so only 9 of these 12 attempts succeed.
    for (int n = 0; n < 4; ++n) {
        const Device other = client.newDevice();
        for (int i = 0; i < 3; ++i)
            accepted +=
                client.api("user/register", credentials("more" + std::to_string(n * 3 + i), kStrong), other.token)
                    .status == 200;
    }
    EXPECT_EQ(accepted, 12 - 3);
    // A different address starts with an allowance of its own.
    SourceAddress elsewhere("127.0.0.2");
    const Device far = client.newDevice();
    EXPECT_EQ(client.api("user/register", credentials("elsewhere1", kStrong), far.token).status, 200);
}

// After the owner changes the password from device "mine", every other user token ends, including
// a second token on the same device. The other device loses its binding, and only the token that
// made the change survives.
TEST(ServiceAccounts, PasswordChangeEndsEveryOtherSessionAndBinding)
{
    ServiceProcess service;
    Client client(service);
    Device mine = client.newDevice("mine");
    Device thief = client.newDevice("thief");
    signUp(client, mine, "owner01");
    Json::Value named(Json::objectValue);
    named["user_id"] = "owner01";
    // Signing in binds the second device to the user.
    ASSERT_EQ(client.api("auth/user", credentials("owner01", kStrong), thief.token).status, 200);
    const std::string thiefToken =
        client.api("auth/user", credentials("owner01", kStrong), thief.token).json()["access_token"].asString();
    // A bound device renews as its user with its own credentials.
    const Result renewed = client.apiBasic("auth/device", named, thief);
    ASSERT_EQ(renewed.status, 200);
    EXPECT_EQ(renewed.json()["user_id"].asString(), "owner01");
    EXPECT_EQ(client.api("user/device/list", object(), thiefToken).status, 200);

    // Obtained but never stored in mine.token, so it counts as another session and must end.
    const std::string mineOther =
        client.api("auth/user", credentials("owner01", kStrong), mine.token).json()["access_token"].asString();
    ASSERT_EQ(client.api("user/update", credentials("", "New-Secret-Words-9"), mine.token).status, 200);

    EXPECT_EQ(client.api("user/device/list", object(), thiefToken).status, 401);
    EXPECT_EQ(client.api("user/device/list", object(), renewed.json()["access_token"].asString()).status, 401);
    EXPECT_EQ(client.api("user/device/list", object(), mineOther).status, 401) << "other sessions end too";
    // Basic credentials still work, but they yield only a device session, which cannot list the
    // user's devices.
    const Result after = client.apiBasic("auth/device", named, thief);
    ASSERT_EQ(after.status, 200);
    EXPECT_FALSE(after.json().isMember("user_id")) << "the thief's device is no longer bound";
    EXPECT_EQ(client.api("user/device/list", object(), after.json()["access_token"].asString()).status, 401);
    EXPECT_EQ(client.api("auth/user", credentials("owner01", kStrong), thief.token).status, 401);

    // The changing device keeps its session and its binding.
    const Result list = client.api("user/device/list", object(), mine.token);
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(list.json()["device"].size(), 1u);
    EXPECT_EQ(list.json()["device"][0]["device_id"].asString(), mine.id);
    EXPECT_EQ(client.apiBasic("auth/device", named, mine).json()["user_id"].asString(), "owner01");
}

TEST(ServiceAccounts, SignOutAndDevicePasswordRenewalRevoke)
{
    ServiceProcess service;
    Client client(service);
    Device d = client.newDevice();
    signUp(client, d, "leaver01");
    Json::Value named(Json::objectValue);
    named["user_id"] = "leaver01";
    // Signing out with the user token unbinds the device: it renews as the device alone.
    ASSERT_EQ(client.api("auth/logout", object(), d.token).status, 200);
    EXPECT_EQ(client.api("device/update", object(), d.token).status, 401);
    Result again = client.apiBasic("auth/device", named, d);
    ASSERT_EQ(again.status, 200);
    EXPECT_FALSE(again.json().isMember("user_id"));

    // Signing out with Basic ends every session of the device.
    const std::string t1 = client.apiBasic("auth/device", object(), d).json()["access_token"].asString();
    const std::string t2 = client.apiBasic("auth/device", object(), d).json()["access_token"].asString();
    // A Basic sign-out revokes both t1 and t2 at once.
    ASSERT_EQ(client.apiBasic("auth/logout", object(), d).status, 200);
    EXPECT_EQ(client.api("device/update", object(), t1).status, 401);
    EXPECT_EQ(client.api("device/update", object(), t2).status, 401);

    // A device renews its own password: the old one and the old sessions stop working.
    const std::string keep = client.apiBasic("auth/device", object(), d).json()["access_token"].asString();
    const std::string other = client.apiBasic("auth/device", object(), d).json()["access_token"].asString();
    // The new password arrives in the reply. The session that asked keeps working, and every other
    // session of the device ends.
    const Result renewal = client.api("device/password", object(), keep);
    ASSERT_EQ(renewal.status, 200);
    Device renewedDevice = d;
    renewedDevice.password = renewal.json()["password"].asString();
    ASSERT_EQ(renewedDevice.password.size(), 32u);
    EXPECT_EQ(client.apiBasic("auth/device", object(), d).status, 401);
    EXPECT_EQ(client.apiBasic("auth/device", object(), renewedDevice).status, 200);
    EXPECT_EQ(client.api("device/update", object(), keep).status, 200);
    EXPECT_EQ(client.api("device/update", object(), other).status, 401);
}

// Tokens are stored only as 64-character digests, so no token read from a copy of the database
// works, and no raw token or upload secret appears in its bytes. It also checks the permissions of
// the data folder, database, key and log, and that relay ids are masked in the log.
TEST(ServiceAccounts, StoredSecretsAreDigestsAndFilesArePrivate)
{
    TestSupport::TempDir temp;
    const std::string data = temp.path() + "/data";
    const std::string logFile = temp.path() + "/requests.log";
    ServiceProcess::Options options;
    options.dataDir = data;
    options.extraArgs = {"--log-file", logFile};
    ServiceProcess service(options);
    Client client(service);
    Device d = client.newDevice();
    const std::string userToken = signUp(client, d, "private01");
    const std::string pictureUrl =
        client.api("device/upload/profile", object(), userToken).json()["upload_url"].asString();
    ASSERT_FALSE(pictureUrl.empty());
    const std::string pictureSecret = pictureUrl.substr(pictureUrl.rfind('/') + 1);
    const std::string fakeRelay = "0123456789abcdef0123456789abcdef";
    // Made-up ids sent only so that they reach the log. The replies are not checked.
    request("GET", service.baseUrl() + "/relay/v1/" + fakeRelay + "/0", "");
    request("GET", service.baseUrl() + "/link/" + fakeRelay, "");

    // A copy of the database gives no working token.
    const std::string copy = temp.path() + "/copy.db";
    // The write-ahead log is copied when present, since recent rows may exist only there.
    std::filesystem::copy_file(data + "/service.db", copy);
    for (const char* extra : {"-wal"})
        if (std::filesystem::exists(data + "/service.db" + extra))
            std::filesystem::copy_file(data + "/service.db" + extra, copy + extra);
    // At least the device token and the user token were issued.
    const auto stored = column(copy, "SELECT token FROM tokens");
    ASSERT_GE(stored.size(), 2u);
    for (const std::string& t : stored) {
        EXPECT_EQ(t.size(), 64u);
        EXPECT_EQ(client.api("device/update", object(), t).status, 401);
    }
    EXPECT_EQ(client.api("device/update", object(), userToken).status, 200);
    const std::string bytes = readAll(copy) + readAll(copy + "-wal");
    EXPECT_EQ(bytes.find(userToken), std::string::npos);
    EXPECT_EQ(bytes.find(d.token), std::string::npos);
    EXPECT_EQ(bytes.find(pictureSecret), std::string::npos);

    EXPECT_EQ(modeOf(data), 0700);
    for (const char* name : {"/service.db", "/secret.key"})
        EXPECT_EQ(modeOf(data + name), 0600) << name;
    EXPECT_EQ(modeOf(logFile), 0600);
    const std::string log = readAll(logFile);
    // Only the id's first four characters are logged, followed by '*'.
    EXPECT_NE(log.find("/relay/v1/0123*/0"), std::string::npos) << log;
    EXPECT_EQ(log.find(fakeRelay), std::string::npos) << log;
}

// Recreates older data by hand: a clear token in the table, a relay folder named by a clear token,
// and loose permissions. After a restart, the old token must still work, its row must hold a
// digest instead, that folder must be gone, and the permissions must be tightened.
TEST(ServiceAccounts, SecretsStoredInClearByAnEarlierVersionKeepWorking)
{
    TestSupport::TempDir temp;
    const std::string data = temp.path() + "/data";
    ServiceProcess::Options options;
    options.dataDir = data;
    ServiceProcess service(options);
    Client client(service);
    Device d = client.newDevice();
    const std::string token = signUp(client, d, "upgrader01");
    // Stopped so that the database and folders can be changed while nothing holds them open.
    service.stop();
    // What an earlier version left: the token itself in the table, a relay folder named by its
    // token, a data folder open to everyone.
    ASSERT_TRUE(execSql(data + "/service.db",
                        "DELETE FROM tokens; INSERT INTO tokens(token, device_id, user_id, "
                        "expires) VALUES('" +
                            token + "','" + d.id + "','upgrader01',99999999999999)"));
    const std::string relayToken = "fedcba9876543210fedcba9876543210";
    std::filesystem::create_directories(data + "/relay/" + relayToken);
    ::chmod(data.c_str(), 0755);
    ::chmod((data + "/service.db").c_str(), 0644);
    // The rewrite happens during this start, before any request.
    service.restart();

    EXPECT_EQ(client.api("user/device/list", object(), token).status, 200);
    const auto stored = column(data + "/service.db", "SELECT token FROM tokens");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NE(stored[0], token);
    EXPECT_EQ(stored[0].size(), 64u);
    EXPECT_FALSE(std::filesystem::exists(data + "/relay/" + relayToken));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data + "/relay"), {}), 1);
    EXPECT_EQ(modeOf(data), 0700);
    EXPECT_EQ(modeOf(data + "/service.db"), 0600);
}

TEST(ServiceAccounts, TrustedProxyNamesTheClient)
{
    using Service::TrustedProxy::clientAddress;
    const std::vector<std::string> trusted = {"127.0.0.1", "10.0.0.9"};
    struct Case {
        const char* peer;
        const char* header;
        const char* client;
    };
    // The header is read from its right end, skipping trusted proxies and taking the first other
    // address. An empty or unparseable header, or an untrusted peer, yields the peer itself. An
    // IPv4-mapped peer counts as its IPv4 form.
    const std::vector<Case> cases = {
        {"127.0.0.1", "198.51.100.7", "198.51.100.7"},
        {"127.0.0.1", "203.0.113.1, 198.51.100.7", "198.51.100.7"},  // the proxy appended the last one
        {"127.0.0.1", "198.51.100.7, 10.0.0.9", "198.51.100.7"},     // a chain of trusted proxies
        {"127.0.0.1", "", "127.0.0.1"},
        {"127.0.0.1", "not-an-address", "127.0.0.1"},
        {"127.0.0.1", "2001:db8::1", "2001:db8::1"},
        {"::ffff:127.0.0.1", "198.51.100.7", "198.51.100.7"},
        {"127.0.0.2", "198.51.100.7", "127.0.0.2"},  // forged by someone who is no proxy
    };
    for (const Case& c : cases)
        EXPECT_EQ(clientAddress(trusted, c.peer, c.header), c.client) << c.peer << " / " << c.header;
    // With no trusted proxies, the header is never used.
    EXPECT_EQ(clientAddress({}, "127.0.0.1", "198.51.100.7"), "127.0.0.1");

    ServiceProcess::Options options;
    options.extraArgs = {"--trusted-proxy", "127.0.0.1"};
    ServiceProcess service(options);
    Client client(service);
    Device owner = client.newDevice();
    signUp(client, owner, "proxied01");
    // The body is assembled as raw JSON, so the arguments must not contain quotes.
    auto through = [&](const std::string& client, const std::string& user, const std::string& password,
                       const std::string& token) {
        return request("POST", service.apiUrl() + "auth/user",
                       "{\"user_id\":\"" + user + "\",\"password\":\"" + password + "\"}",
                       {"Content-Type: application/json", "Ostrel-Key: " + service.apiKey(),
                        "Authorization: Bearer " + token, "X-Forwarded-For: " + client});
    };
    const Device attacker = client.newDevice();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(through("198.51.100.7", "other01", "guess-" + std::to_string(i), attacker.token).status, 401);
    // After five failures from the forwarded address, an attempt with a new user id is held.
    EXPECT_EQ(through("198.51.100.7", "other02", "guess-9", attacker.token).status, 429);
    // Behind the same proxy, another client is not held back by the attacker's address.
    const Result r = request("POST", service.apiUrl() + "auth/user",
                             "{\"user_id\":\"proxied01\",\"password\":\"" + std::string(kStrong) + "\"}",
                             {"Content-Type: application/json", "Ostrel-Key: " + service.apiKey(),
                              "Authorization: Bearer " + owner.token, "X-Forwarded-For: 198.51.100.8"});
    EXPECT_EQ(r.status, 200) << r.body;

    // Not from the proxy: the header is ignored, so changing it does not escape the limit.
    SourceAddress from("127.0.0.2");
    const Device forger = client.newDevice();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(through("192.0.2." + std::to_string(i), "other1" + std::to_string(i), "guess-" + std::to_string(i),
                          forger.token)
                      .status,
                  401);
    EXPECT_EQ(through("192.0.2.77", "other03", "guess-x", forger.token).status, 429);
}

// Failed partner Authorization values are counted per address like sign-ins: five 401s, then 429
// with a one-second Retry-After.
TEST(ServiceAccounts, PartnerAuthorizationGuessesAreHeldBack)
{
    ServiceProcess service;
    const std::string body = "{\"ext_user_info\":{\"ext_did\":\"x\"}}";
    SourceAddress from("127.0.0.2");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(request("POST", service.partnerUrl() + "register", body,
                          {"Content-Type: application/json", "Authorization: guess-" + std::to_string(i)})
                      .status,
                  401)
            << i;
    const Result held = request("POST", service.partnerUrl() + "register", body,
                                {"Content-Type: application/json", "Authorization: guess-5"});
    EXPECT_EQ(held.status, 429);
    EXPECT_EQ(header(held, "retry-after"), "1");
}
