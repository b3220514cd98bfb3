// Running the service as an operator does: version, configuration file, SIGHUP, health, metrics,
// the database's mode, schema version and backup.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "RawSocket.h"
#include "ServiceRun.h"
#include "TestHttp.h"
#include "common/Version.h"
#include "service/Store.h"
#include "support/ServiceProcess.h"
#include "support/TempDir.h"

using namespace TestHttp;
using TestSupport::ServiceProcess;
using TestSupport::TempDir;

namespace {

// The temporary stream is flushed and closed at the end of this statement, so the file is complete
// before a service is started on it; a failure to open the file is not reported.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Returns the whole file as text. A file that does not exist yet gives an empty string, so the
// polling loops below simply keep waiting until the service has written it.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One value of a query on a database file; -1 when it fails.
long long queryInt(const std::string& path, const std::string& sql)
{
    // Opened read-only, so a query on a missing path fails with -1 and never creates an empty
    // database. A real value of -1, or a query that returns no row, cannot be told apart from a
    // failure.
    sqlite3* db = nullptr;
    long long value = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        // Finalizing a null statement, left null when preparing failed, is a no-op in SQLite, so
        // this runs on every path.
        sqlite3_finalize(stmt);
    }
    // Closed even when the open failed, because SQLite may still hand back a handle that has to be
    // released.
    sqlite3_close(db);
    return value;
}

// Unlike queryInt, this opens read-write and creates the file if it is missing. sqlite3_exec runs
// every statement in the text, which is how all the CREATE TABLEs of kFirstSchema run in one call.
// It returns false if the open or any statement fails.
bool execSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// A plain GET over a connection from `source`, the whole answer as text.
std::string rawGet(int port, const std::string& path, const std::string& source = "127.0.0.1")
{
    // The connection is made from `source`, so a test can appear to come from another loopback
    // address such as 127.0.0.2. If no connection is made, the result is an empty string.
    RawSocket socket(port, source);
    if (!socket.connected())
        return "";
    // Connection: close makes the service end the connection after its answer, so waitClosed
    // returns with the whole response well before its 10-second limit.
    socket.send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    std::string received;
    socket.waitClosed(std::chrono::seconds(10), &received);
    return received;
}

// The value of one unlabelled sample (or labelled: the whole series text) in a metrics page.
double sample(const std::string& page, const std::string& series)
{
    // A match must follow a newline, and the trailing space stops one name from matching a longer
    // one that starts with it. For example, with "...\ntrovanti_live_keys 0\n", `at` is the
    // newline and the number starts at at + size + 2, so atof reads 0. An absent series, or an
    // empty page, gives -1.
    const size_t at = page.find("\n" + series + " ");
    return at == std::string::npos ? -1 : std::atof(page.c_str() + at + series.size() + 2);
}

// The schema that the releases before the schema version wrote, unversioned (user_version 0).
const char* kFirstSchema = R"SQL(
CREATE TABLE users(user_id TEXT PRIMARY KEY, salt TEXT, hash TEXT, user_name TEXT, created INTEGER);
CREATE TABLE devices(device_id TEXT PRIMARY KEY, salt TEXT, hash TEXT, user_id TEXT,
  profile_name TEXT, push_id TEXT, device_name TEXT, os_type TEXT, info TEXT, picture INTEGER DEFAULT 0,
  picture_token TEXT, created INTEGER, updated INTEGER);
CREATE TABLE tokens(token TEXT PRIMARY KEY, device_id TEXT, user_id TEXT, expires INTEGER);
CREATE TABLE keys(key TEXT PRIMARY KEY, owner TEXT, mode TEXT, files TEXT, created INTEGER,
  expires INTEGER, link_token TEXT, relay_token TEXT, finished INTEGER DEFAULT 0, downloads INTEGER DEFAULT 0,
  link_sharing INTEGER DEFAULT 0, region TEXT, thumb_token TEXT, has_thumb INTEGER DEFAULT 0);
CREATE TABLE push_events(id INTEGER PRIMARY KEY AUTOINCREMENT, device_id TEXT, key TEXT,
  action TEXT, peer_device_id TEXT, created INTEGER);
CREATE TABLE pushes(key TEXT, target TEXT, sender TEXT, comment TEXT, thumbnail TEXT,
  sent_time INTEGER, reply TEXT, PRIMARY KEY(key, target));
CREATE TABLE nearby(device_id TEXT PRIMARY KEY, expires INTEGER, source TEXT, bssid TEXT,
  device_ip TEXT, latitude REAL, longitude REAL);
CREATE TABLE partner_auth(authz_key TEXT PRIMARY KEY, device_id TEXT, created INTEGER);
CREATE TABLE partner_users(uid TEXT PRIMARY KEY, authz_key TEXT, refresh_token TEXT, ext_did TEXT);
CREATE TABLE relay_writers(relay_token TEXT PRIMARY KEY, write_token TEXT);
CREATE TABLE partner_tokens(token TEXT PRIMARY KEY, uid TEXT, expires INTEGER);
)SQL";

}  // namespace

TEST(ServiceOperation, VersionIsTheProjectVersion)
{
    // The version request exits with status 0 and prints exactly the program name, the project
    // version and one newline.
    const Outcome run = runService({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, std::string("trovanti-service ") + TROVANTI_VERSION + "\n");
}

TEST(ServiceOperation, ConfigurationFileErrorsNameTheLine)
{
    TempDir temp("service-config");
    struct Case {
        const char* content;
        const char* expected;  // after "PATH:"
    };
    const std::vector<Case> cases = {
        {"bind = 127.0.0.1\n# a comment\n\ncolour = blue\n", ":4: unknown setting \"colour\""},
        {"port = 99999\n", ":1: port needs a number up to 65535"},
        {"key-ttl = soon\n", ":1: key-ttl needs a number"},
        {"bind = 127.0.0.1\ntrust-device-ip = maybe\n", ":2: trust-device-ip takes true or false"},
        {"port 8470\n", ":1: expected \"name = value\""},
        {"metrics-from = 10.0.0.0/33\n", ":1: metrics-from: \"10.0.0.0/33\" has a bad prefix length"},
        {"\n\nconfig = /etc/other.conf\n", ":3: unknown setting \"config\""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string path = temp.file("case" + std::to_string(i) + ".conf");
        writeFile(path, cases[i].content);
        // Configuration errors exit with status 2. Failures met while running, such as the newer
        // schema and the failed backup below, exit with 1.
        const Outcome run = runService({"--config", path, "--data-dir", temp.file("data")});
        EXPECT_EQ(run.status, 2) << cases[i].content;
        EXPECT_NE(run.output.find(path + cases[i].expected), std::string::npos) << run.output;
    }
    // A file that cannot be read is a configuration error too, and the message names the path.
    const Outcome missing = runService({"--config", temp.file("absent.conf")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.output.find("cannot read " + temp.file("absent.conf")), std::string::npos) << missing.output;
    // A command-line value is checked like one from the file, so a host name where an address
    // belongs is refused with status 2.
    const Outcome badFlag = runService({"--metrics-from", "example.com"});
    EXPECT_EQ(badFlag.status, 2);
    EXPECT_NE(badFlag.output.find("\"example.com\" is not an address"), std::string::npos) << badFlag.output;
}

TEST(ServiceOperation, ConfigurationFileSettingsApplyAndFlagsWin)
{
    TempDir temp("service-config");
    const std::string path = temp.file("service.conf");
    // From the file: nobody on loopback may read the metrics, the partner double is off.
    writeFile(path, "# test\nmetrics-from = 192.0.2.1\npartner-port = 0\ntrust-device-ip = true\n");
    {
        // Each service lives in its own block, so it is stopped before the next one starts.
        ServiceProcess service(ServiceProcess::Options{{"--config", path}});
        EXPECT_NE(rawGet(service.port(), "/metrics").find("HTTP/1.1 403"), std::string::npos);
    }
    {
        // The same file with the flag given again on the command line: the flag wins.
        ServiceProcess service(ServiceProcess::Options{{"--config", path, "--metrics-from", "127.0.0.1"}});
        // Only metrics-from is overridden; the other settings from the file still apply.
        EXPECT_NE(rawGet(service.port(), "/metrics").find("HTTP/1.1 200"), std::string::npos);
    }
    // The file the package installs is accepted as it is.
    ServiceProcess packaged(
        ServiceProcess::Options{{"--config", TROVANTI_SOURCE_DIR "/packaging/trovanti-service.conf"}});
    // TROVANTI_SOURCE_DIR points at the source tree, so this checks the installed default file as
    // shipped, with no edits.
    EXPECT_EQ(TestHttp::request("GET", packaged.baseUrl() + "/health", "").status, 200);
}

TEST(ServiceOperation, HealthAnswers200AndFailsBelowTheDiskReserve)
{
    {
        // A default service with no reserve given reports itself healthy and names its version.
        ServiceProcess service;
        const Result r = TestHttp::request("GET", service.baseUrl() + "/health", "");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.json()["status"].asString(), "ok");
        EXPECT_EQ(r.json()["version"].asString(), TROVANTI_VERSION);
    }
    // A reserve no disk has: the service runs, but is not healthy.
    ServiceProcess full(ServiceProcess::Options{{"--storage-reserve", "1152921504606846976"}});
    const Result r = TestHttp::request("GET", full.baseUrl() + "/health", "");
    // The process keeps running and answering, but /health reports 503 with the reason.
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.json()["problem"].asString(), "free space below the reserve");
}

TEST(ServiceOperation, MetricsCountRequestsAndWaitersForAllowedAddressesOnly)
{
    // A push timeout of 3 seconds ends the long poll below on the service's side, so poll.join()
    // does not wait long.
    ServiceProcess service(ServiceProcess::Options{{"--metrics-from", "127.0.0.1", "--push-timeout", "3"}});
    Client client(service);
    const Device d = client.newDevice();
    // One request to an unknown path, counted below under a single "/api/v1/unknown" endpoint
    // label rather than under its own path.
    EXPECT_EQ(TestHttp::request("GET", service.baseUrl() + "/api/v1/no/such/thing", "").status, 404);
    // A long poll held open while the metrics are read.
    std::thread poll([&] { client.push("sub", d.token, 20); });
    std::string page;
    // The page starts empty, so sample() gives -1 and the loop always fetches at least once. It
    // retries up to 100 times at 50 ms, about 5 seconds, until the poll is counted as a waiter.
    for (int i = 0; i < 100 && sample(page, "trovanti_push_waiters") != 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const Result r = TestHttp::request("GET", service.baseUrl() + "/metrics", "");
        ASSERT_EQ(r.status, 200);
        // An rfind at position 0 that returns 0 is a prefix check, so the content type may carry
        // more parameters after the version.
        EXPECT_EQ(r.headers.at("content-type").rfind("text/plain; version=0.0.4", 0), 0u);
        page = r.body;
    }
    poll.join();
    EXPECT_EQ(sample(page, "trovanti_push_waiters"), 1) << page;
    EXPECT_GE(sample(page, "trovanti_requests_total{endpoint=\"/api/v1/auth/device\",status=\"200\"}"), 1) << page;
    // Exactly 1, because the request at 188 is the only one to an unknown path.
    EXPECT_EQ(sample(page, "trovanti_requests_total{endpoint=\"/api/v1/unknown\",status=\"404\"}"), 1) << page;
    // The +Inf bucket counts every request of the endpoint, whatever its duration.
    EXPECT_GE(sample(page, "trovanti_request_duration_seconds_bucket{endpoint=\"/api/v1/auth/device\",le=\"+Inf\"}"), 1)
        << page;
    // No key has been created and nothing has gone through the relay, so these gauges and counters
    // are all zero.
    EXPECT_EQ(sample(page, "trovanti_live_keys"), 0) << page;
    EXPECT_EQ(sample(page, "trovanti_relay_stored_bytes"), 0) << page;
    EXPECT_EQ(sample(page, "trovanti_relay_in_flight_bytes"), 0) << page;
    EXPECT_EQ(sample(page, "trovanti_limits_tripped_total{limit=\"rate\"}"), 0) << page;

    // Another loopback address is not on the list.
    const std::string refused = rawGet(service.port(), "/metrics", "127.0.0.2");
    // Refused at the start of the answer, and the body carries no metric data.
    EXPECT_EQ(refused.rfind("HTTP/1.1 403", 0), 0u) << refused;
    EXPECT_EQ(refused.find("trovanti_requests_total"), std::string::npos);
    // The metrics allow-list does not apply to /health.
    EXPECT_EQ(rawGet(service.port(), "/health", "127.0.0.2").rfind("HTTP/1.1 200", 0), 0u);
}

TEST(ServiceOperation, SighupReopensTheLogWithoutDroppingConnections)
{
    TempDir temp("service-log");
    const std::string dir = temp.file("logs");
    ::mkdir(dir.c_str(), 0700);
    const std::string logFile = dir + "/requests.log";
    ServiceProcess service(ServiceProcess::Options{{"--log-file", logFile, "--push-timeout", "4"}});
    Client client(service);
    const Device d = client.newDevice();
    // A request is logged once its answer is out, a moment after the client has it.
    for (int i = 0; i < 200 && readFile(logFile).find("/api/v1/auth/device") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(readFile(logFile).find("/api/v1/auth/device"), std::string::npos);

    // Rotated away while a long poll is open; SIGHUP; the poll still gets its answer.
    ASSERT_EQ(std::rename(logFile.c_str(), (logFile + ".1").c_str()), 0);
    Result held;
    std::thread poll([&] { held = client.push("sub", d.token, 20); });
    // Gives the long poll time to reach the service before the signal arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(::kill(service.pid(), SIGHUP), 0);
    // The signal is handled on its own time: wait until the service says it reopened the file.
    for (int i = 0; i < 200 && service.log().find("log file reloaded") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(service.log().find("log file reloaded"), std::string::npos) << service.log();
    EXPECT_EQ(TestHttp::request("GET", service.baseUrl() + "/health", "").status, 200);
    poll.join();
    // Status 504 arrives after the 4-second push timeout, so the connection was not cut by the
    // signal.
    EXPECT_EQ(held.status, 504);  // the push time ran out: the connection lived through the signal
    // The health request at 241 must show up in the newly created file.
    for (int i = 0; i < 200 && readFile(logFile).find("GET /health 200") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string fresh = readFile(logFile);
    EXPECT_NE(fresh.find("GET /health 200"), std::string::npos) << fresh;
    EXPECT_EQ(readFile(logFile + ".1").find("GET /health"), std::string::npos);

    // The folder replaced by a file: the log cannot be reopened; the service says so and goes on.
    ASSERT_EQ(std::rename(dir.c_str(), (dir + ".old").c_str()), 0);
    // A file now sits where the directory was, so opening "logs/requests.log" beneath it fails.
    writeFile(dir, "not a folder");
    ASSERT_EQ(::kill(service.pid(), SIGHUP), 0);
    for (int i = 0; i < 200 && service.log().find("logging to standard error only") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(TestHttp::request("GET", service.baseUrl() + "/health", "").status, 200);
    // Still answering and logging (to standard error) after the failed reopen.
    auto answeredAfter = [&] {
        const std::string text = service.log();
        // rfind finds the last health line. It must come after the notice, which proves a request
        // was still logged after the failed reopen.
        const size_t said = text.find("standard error only"), health = text.rfind("GET /health 200");
        return said != std::string::npos && health != std::string::npos && health > said;
    };
    for (int i = 0; i < 200 && !answeredAfter(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(answeredAfter()) << service.log();
    const std::string log = service.log();
    EXPECT_NE(log.find("cannot open the log file " + logFile), std::string::npos) << log;
    EXPECT_NE(log.find("logging to standard error only"), std::string::npos) << log;
    EXPECT_TRUE(service.running());
    // The service still shuts down cleanly, with status 0.
    EXPECT_EQ(service.stop(), 0);
}

TEST(ServiceOperation, DatabaseIsOwnerOnlyAndRecordsItsSchemaVersion)
{
    ServiceProcess service;
    const std::string db = service.dataDir() + "/service.db";
    struct stat st {};
    ASSERT_EQ(::stat(db.c_str(), &st), 0);
    // Masking with 0777 keeps only the permission bits; read and write for the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(queryInt(db, "PRAGMA user_version"), Service::Store::schemaVersion());
    // A stored version of at least 2 shows the schema has moved past the first one.
    EXPECT_GE(Service::Store::schemaVersion(), 2);
}

TEST(ServiceOperation, DatabaseOfTheFirstSchemaIsMigratedAndKeepsItsData)
{
    TempDir temp("service-migrate");
    const std::string dataDir = temp.file("data");
    ::mkdir(dataDir.c_str(), 0700);
    const std::string db = dataDir + "/service.db";
    ASSERT_TRUE(execSql(db, kFirstSchema));
    ::chmod(db.c_str(), 0644);
    // The first schema carries no version at all.
    ASSERT_EQ(queryInt(db, "PRAGMA user_version"), 0);
    std::string id, password;
    {
        ServiceProcess service(ServiceProcess::Options{{}, "", dataDir});
        Client client(service);
        const Device d = client.newDevice();
        id = d.id;
        password = d.password;
        // The stored user_version is 0, yet the log names version 1: an unversioned file is
        // reported as the first schema.
        EXPECT_NE(service.log().find("database schema updated from version 1"), std::string::npos);
    }
    EXPECT_EQ(queryInt(db, "PRAGMA user_version"), Service::Store::schemaVersion());
    // Neither this index nor the table at 304 exists in kFirstSchema, so their presence shows the
    // migration ran.
    EXPECT_EQ(queryInt(db, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name='keys_expires'"), 1);
    EXPECT_EQ(queryInt(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='relay_readers'"), 1);
    struct stat st {};
    ASSERT_EQ(::stat(db.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Started again on the migrated file: the device still signs in.
    ServiceProcess again(ServiceProcess::Options{{}, "", dataDir});
    Client client(again);
    Json::Value login;
    login["device_uid"] = "uid-again";
    // Signs in with the saved id and password and no token. A 200 shows the device row written
    // through the migrated file is still valid after a restart.
    EXPECT_EQ(client.apiBasic("auth/device", login, Device{id, password, ""}).status, 200);
}

TEST(ServiceOperation, DatabaseOfANewerSchemaIsRefused)
{
    TempDir temp("service-newer");
    const std::string dataDir = temp.file("data");
    ::mkdir(dataDir.c_str(), 0700);
    const std::string db = dataDir + "/service.db";
    // Any version above the one this build knows will do; 3 above it is used here.
    const int newer = Service::Store::schemaVersion() + 3;
    ASSERT_TRUE(execSql(db, std::string(kFirstSchema) + "PRAGMA user_version=" + std::to_string(newer) + ";"));
    const Outcome run = runService({"--data-dir", dataDir, "--port", "0", "--partner-port", "0"});
    // Refused with runtime status 1, and the message gives both the file's version and the highest
    // one known.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("has schema version " + std::to_string(newer)), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("knows up to " + std::to_string(Service::Store::schemaVersion())), std::string::npos);
    // The refused file is not touched, and its version stays as written.
    EXPECT_EQ(queryInt(db, "PRAGMA user_version"), newer);  // left as it was
}

TEST(ServiceOperation, BackupCopiesTheLiveDatabase)
{
    ServiceProcess service;
    Client client(service);
    for (int i = 0; i < 3; ++i)
        client.newDevice();
    TempDir temp("service-backup");
    const std::string copy = temp.file("copy.db");
    // The backup runs as a second process while the service still holds the database open.
    const Outcome run = runService({"--data-dir", service.dataDir(), "--backup", copy});
    ASSERT_EQ(run.status, 0) << run.output;
    // Exactly the three devices created above.
    EXPECT_EQ(queryInt(copy, "SELECT count(*) FROM devices"), 3);
    EXPECT_EQ(queryInt(copy, "PRAGMA user_version"), Service::Store::schemaVersion());
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A copy into a directory that does not exist fails with status 1 and "cannot open".
    const Outcome nowhere = runService({"--data-dir", service.dataDir(), "--backup", temp.file("no/such/dir/copy.db")});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.output.find("cannot open"), std::string::npos) << nowhere.output;
}
