/*
 * Tests the link-sharing download task, first against a scripted HTTP double and then end to end
 * against a real service process. The task looks the typed key up under /api/v1/key/search/ and
 * registers with the partner at /register. It then asks for the file list at /download/ followed
 * by the upper-cased key, and fetches each file from the list's original URL. It stores six
 * preferences through the option, so a later run with all six present skips both the lookup and
 * the registration. The tests cover token renewal via /authorization, fallbacks for the share
 * server, unsafe names and URLs, retry passes, throttling, unreachable hosts and cancellation.
 * Request counts and header contents confirm which calls were made and in which order.
 */
#include "ostrel/DownloadLinkSharingTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>
#include <thread>

#include <boost/any.hpp>
#include <boost/filesystem.hpp>

#include "ostrel/HashUtil.h"
#include "ostrel/StringUtil.h"
#include "TransferTestUtil.h"
#include "support/FreePort.h"
#include "support/HttpDouble.h"
#include "support/PartnerShare.h"
#include "support/ServiceProcess.h"
#include "support/TempDir.h"

using namespace Ostrel;
using namespace TaskTest;
using TestSupport::HttpAnswer;
using TestSupport::HttpDouble;
using TestSupport::HttpRecord;
using TestSupport::ServiceProcess;
using TestSupport::SharedFile;
using TestSupport::TempDir;

namespace fs = boost::filesystem;

namespace {

// The outcome for a key the partner cannot serve: the no-such-key error event followed by the
// finished-with-error event.
const EventList kNoSuchKey = {errorEvent(Ostrel::DownloadTask::ERROR_NO_EXIST_KEY), kFinishedError};

// The application's option with an in-memory preference store.
class LinkOption : public TestOption, public DownloadLinkSharingTask::Option {
public:
    // Returned as the partner URL, so each test can point registration at a chosen host.
    std::string partner;
    std::wstring downloadPath;

    // These four forward the shared settings from TestOption, except the download path, which
    // comes from the field above.
    std::string getApiServer() override { return TestOption::getApiServer(); }
    std::string getPushId() override { return TestOption::getPushId(); }
    std::wstring getProfileName() override { return TestOption::getProfileName(); }
    std::wstring getDownloadPath() override { return downloadPath; }

    // The lock is needed because the task can write preferences while the test reads them through
    // prefs().
    void savePrefValue(const std::string& name, const std::string& value) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        prefs_[name] = value;
    }
    std::string loadPrefValue(const std::string& name) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = prefs_.find(name);
        // A missing name reads as an empty string; tests set velora_uid to "" to make the task
        // treat it as absent.
        return it == prefs_.end() ? std::string() : it->second;
    }
    std::string getPartnerURL() override { return partner; }

    // Returns a copy taken under the lock, so the caller can inspect it while the task keeps
    // running.
    std::map<std::string, std::string> prefs() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return prefs_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> prefs_;
};

// All six preferences a successful run must leave set, not empty.
const std::vector<std::string> kPrefNames = {"auth_key",   "device_id",     "share_server",
                                             "velora_uid", "refresh_token", "access_token"};

// What stands below `dir`; nothing when the run did not even make it.
std::vector<std::string> namesBelow(const std::string& dir)
{
    // A missing folder yields an empty list rather than an error.
    return fs::exists(dir) ? listTree(dir) : std::vector<std::string>();
}

// ---------------------------------------------------------------------------------------------
// Against a scripted service and partner, where every request can be counted and inspected.

class LinkSharingScripted : public ScriptedTransferTest<LinkOption> {
protected:
    void SetUp() override
    {
        ScriptedTransferTest::SetUp();
        // Points the partner at the same double as the service, so lookup, registration and list
        // requests all land on one host and can be counted together.
        option.partner = server.url("/");
    }

    // A link-sharing answer carries the authorisation key, the sender's device and the terms URL.
    // An ordinary answer carries the key, a file server and a mode, which the task treats as not
    // link sharing.
    void scriptLookup(const std::string& typed, bool linkSharing = true)
    {
        Json::Value search(Json::objectValue);
        search["is_link_sharing"] = linkSharing;
        if (linkSharing) {
            search["authz_key"] = "AZ-1";
            search["device_id"] = "sender-9";
            search["terms_url"] = server.url("/terms");
        } else {
            search["key"] = typed;
            search["server"] = server.url("/file/v1/");
            search["mode"] = "upload";
        }
        // The path uses the key exactly as typed; the first test shows the lookup keeps lower case
        // while the list request is upper-cased.
        server.answer("/api/v1/key/search/" + typed, {200, search.toStyledString()});
    }

    // A registration reply; the share server it names is `share` unless `withUrls` is false.
    std::string registration(const std::string& uid, bool withUrls, const HttpDouble* share = nullptr)
    {
        Json::Value reply(Json::objectValue);
        reply["rcode"] = "0000000000";
        reply["uid"] = uid;
        reply["refresh_token"] = "refresh-" + uid;
        reply["access_token"] = "access-" + uid;
        if (withUrls) {
            Json::Value url(Json::objectValue);
            url["scheme"] = "http";
            url["address"] = "127.0.0.1";
            // The single URL entry points at the share double, or at the main server when none is
            // given; its scheme, address and port become the stored share_server.
            url["port"] = (share ? share : &server)->port();
            reply["urls"].append(url);
        }
        return reply.toStyledString();
    }

    // The download list of the files, each served by `host` under /f/I.
    std::string contents(const std::vector<SharedFile>& files, HttpDouble& host)
    {
        Json::Value reply(Json::objectValue);
        reply["rcode"] = "0000000000";
        reply["contents"] = Json::Value(Json::arrayValue);
        // Each file becomes a list item named as shared, with its size and an original URL under
        // /f/ plus its index. The host is also scripted to serve the bytes there, so the fetches
        // succeed.
        for (size_t i = 0; i < files.size(); ++i) {
            Json::Value item(Json::objectValue);
            item["name"] = files[i].name;
            item["original"] = host.url("/f/" + std::to_string(i));
            item["size"] = Json::UInt64(files[i].bytes.size());
            reply["contents"].append(item);
            host.answer("/f/" + std::to_string(i), {200, files[i].bytes});
        }
        return reply.toStyledString();
    }

    // Storing these makes the task skip the lookup and the registration. Without the access token
    // it has to log in first.
    void presetPrefs(const std::string& shareServer, bool withAccess = true)
    {
        option.savePrefValue("auth_key", "AZ-1");
        option.savePrefValue("device_id", "sender-9");
        option.savePrefValue("share_server", shareServer);
        option.savePrefValue("velora_uid", "uid-0");
        option.savePrefValue("refresh_token", "refresh-uid-0");
        if (withAccess)
            option.savePrefValue("access_token", "access-uid-0");
    }

    EventList run(DownloadLinkSharingTask& task)
    {
        runTask(task, token, option, recorder);
        return recorder.outcome();
    }

    // The requests that matter here, in order: lookups and partner calls (no device sign-in, no files).
    static std::vector<std::string> sequence(const HttpDouble& host)
    {
        std::vector<std::string> paths;
        for (const auto& r : host.requests()) {
            // File fetches and other service API calls such as device sign-in are left out, but
            // key searches are kept.
            if (r.path.compare(0, 3, "/f/") == 0)
                continue;
            if (r.path.compare(0, 8, "/api/v1/") == 0 && r.path.compare(0, 19, "/api/v1/key/search/") != 0)
                continue;
            paths.push_back(r.path);
        }
        return paths;
    }

    // Every file must exist with matching bytes, and no name containing .trovanti may remain
    // anywhere below the folder.
    void expectFiles(const std::vector<SharedFile>& files)
    {
        for (const auto& f : files) {
            const std::string path = receiveDir + "/" + f.name;
            ASSERT_TRUE(isFile(path)) << path;
            EXPECT_EQ(md5(readFile(path)), md5(f.bytes)) << path;
        }
        for (const auto& name : namesBelow(receiveDir))
            EXPECT_EQ(name.find(".trovanti"), std::string::npos) << name;
    }

    EventRecorder recorder;
    // One file larger than 200 KiB and one tiny file, so both a multi-chunk and a one-shot fetch
    // happen.
    const std::vector<SharedFile> files = {{"a.bin", randomBytes(200 * 1024 + 3, 7)}, {"b.txt", "bee"}};
};

TEST_F(LinkSharingScripted, FirstRunLooksUpRegistersFetchesUpperCaseAndStoresPreferences)
{
    scriptLookup("v1234567");
    server.answer("/register", {200, registration("uid-1", true)});
    server.answer("/download/V1234567", {200, contents(files, server)});
    std::vector<std::string> categories;
    std::mutex categoryMutex;
    // The callback may fire from the task's thread, so categories is guarded. It is cleared right
    // after the run because it captures locals of this test by reference.
    BaseTask::setAnalyticsCallback([&](const char* category, const char*, const char*, long long) {
        std::lock_guard<std::mutex> lock(categoryMutex);
        categories.push_back(category ? category : "");
    });

    DownloadLinkSharingTask task(L"v1234567", fromUtf8(receiveDir));
    const EventList outcome = run(task);
    BaseTask::setAnalyticsCallback(nullptr);
    EXPECT_EQ(outcome, kSuccess);
    expectFiles(files);
    EXPECT_TRUE(recorder.has(TransferTask::STATE_PREPARING, TransferTask::PREPARING_UPDATED_KEY));
    EXPECT_TRUE(recorder.has(TransferTask::STATE_TRANSFERRING, TransferTask::TRANSFERRING_END_FILE));

    // The lookup uses the typed lower-case key, and the list uses it upper-cased.
    const std::vector<std::string> expected = {"/api/v1/key/search/v1234567", "/register", "/download/V1234567"};
    EXPECT_EQ(sequence(server), expected);
    EXPECT_EQ(server.count("/f/0"), 1u);
    EXPECT_EQ(server.count("/f/1"), 1u);

    // Registration is a POST authorised with the lookup's authz_key, and carries device and
    // package details in its JSON body.
    const HttpRecord reg = server.requests("/register").at(0);
    EXPECT_EQ(reg.method, "POST");
    EXPECT_EQ(reg.header("Authorization"), "AZ-1");
    EXPECT_FALSE(reg.hasHeader("Ostrel-Key"));
    const Json::Value body = parse(reg.body);
    EXPECT_EQ(body["ext_user_info"]["ext_did"].asString(), "dev-1");
    EXPECT_EQ(body["ext_user_info"]["ext_dvc_type"].asInt(), 5);
    EXPECT_EQ(body["ext_user_info"]["ext_os_type"].asInt(), 10);
    EXPECT_EQ(body["ext_user_info"]["ext_uid"].asString().find('-'), std::string::npos);
    EXPECT_EQ(body["pkg"]["pv"].asString(), "0.0.1");
    EXPECT_EQ(body["pkg"]["vc"].asString(), "001");

    // The list request carries the authz_key, the uid from registration and its access token.
    const HttpRecord list = server.requests("/download/V1234567").at(0);
    EXPECT_EQ(list.method, "GET");
    EXPECT_TRUE(list.body.empty());
    EXPECT_EQ(list.header("Authorization"), "AZ-1");
    EXPECT_EQ(list.header("Uid"), "uid-1");
    EXPECT_EQ(list.header("Access-Token"), "access-uid-1");
    EXPECT_FALSE(list.hasHeader("Ostrel-Key"));

    const std::map<std::string, std::string> prefs = option.prefs();
    // share_server is built from the registration's URL entry; uid and tokens come from the
    // registration reply, and the rest from the lookup.
    const std::map<std::string, std::string> stored = {
        {"auth_key", "AZ-1"},
        {"device_id", "sender-9"},
        {"share_server", "http://127.0.0.1:" + std::to_string(server.port())},
        {"velora_uid", "uid-1"},
        {"refresh_token", "refresh-uid-1"},
        {"access_token", "access-uid-1"},
    };
    EXPECT_EQ(prefs, stored);
    // The peer device comes from the lookup's device_id.
    EXPECT_EQ(boost::any_cast<std::string>(task.getValue(TransferTask::VALUE_PEER_DEVICE_ID)), "sender-9");
    EXPECT_EQ(boost::any_cast<TransferTask::Mode>(task.getValue(TransferTask::VALUE_MODE)), TransferTask::MODE_UPLOAD);
    // At least one analytics event is sent, and every one uses the link-sharing category.
    EXPECT_NE(std::find(categories.begin(), categories.end(), "download_linksharing"), categories.end());
    EXPECT_EQ(std::count_if(categories.begin(), categories.end(),
                            [](const std::string& c) { return c != "download_linksharing"; }),
              0);
}

TEST_F(LinkSharingScripted, AllSixPreferencesMeanNoLookupNoRegistrationNoLogin)
{
    // With all six preferences present, the single request is the list, using the stored access
    // token.
    presetPrefs(server.url(""));
    server.answer("/download/K77", {200, contents(files, server)});
    DownloadLinkSharingTask task(L"k77", fromUtf8(receiveDir));
    EXPECT_EQ(run(task), kSuccess);
    expectFiles(files);
    const std::vector<std::string> expected = {"/download/K77"};
    EXPECT_EQ(sequence(server), expected);
    EXPECT_EQ(server.requests("/download/K77").at(0).header("Access-Token"), "access-uid-0");
}

TEST_F(LinkSharingScripted, ExpiredAccessTokenIsRenewedOnTheSecondAttempt)
{
    presetPrefs(server.url(""));
    // The first list reply carries an error rcode, which makes the task log in with the refresh
    // token and ask for the list again; the second reply succeeds.
    server.answerSequence("/download/K77", {{200, R"({"rcode":"4000400112"})"}, {200, contents(files, server)}});
    server.answer("/authorization", {200, R"({"rcode":"0000000000","access_token":"fresh"})"});
    DownloadLinkSharingTask task(L"K77", fromUtf8(receiveDir));
    EXPECT_EQ(run(task), kSuccess);
    expectFiles(files);
    const std::vector<std::string> expected = {"/download/K77", "/authorization", "/download/K77"};
    EXPECT_EQ(sequence(server), expected);
    const HttpRecord login = server.requests("/authorization").at(0);
    EXPECT_EQ(login.header("Authorization"), "AZ-1");
    EXPECT_EQ(login.header("Uid"), "uid-0");
    EXPECT_EQ(login.header("Refresh-Token"), "refresh-uid-0");
    EXPECT_EQ(server.requests("/download/K77").at(1).header("Access-Token"), "fresh");
    // The renewed token is saved for later runs.
    EXPECT_EQ(option.prefs()["access_token"], "fresh");
}

TEST_F(LinkSharingScripted, RejectedLoginRegistersAgain)
{
    // With no access token the task logs in first; the 400 reply makes it fall back to a new
    // registration.
    presetPrefs(server.url(""), false);
    server.answer("/authorization", {400, R"({"rcode":"4000400101"})"});
    server.answer("/register", {200, registration("uid-2", true)});
    server.answer("/download/K77", {200, contents(files, server)});
    DownloadLinkSharingTask task(L"K77", fromUtf8(receiveDir));
    EXPECT_EQ(run(task), kSuccess);
    const std::vector<std::string> expected = {"/authorization", "/register", "/download/K77"};
    EXPECT_EQ(sequence(server), expected);
    EXPECT_EQ(option.prefs()["velora_uid"], "uid-2");
}

TEST_F(LinkSharingScripted, RegistrationWithoutUrlsKeepsTheStoredShareServer)
{
    // Registration goes to the configured partner host, the list to the stored share server.
    HttpDouble share;
    // Clearing velora_uid forces registration, while auth_key stays set, so no lookup happens.
    presetPrefs(share.url(""), false);
    option.savePrefValue("velora_uid", "");
    // The reply has no URL entry, so the list must go to the share server already stored.
    server.answer("/register", {200, registration("uid-3", false)});
    share.answer("/download/K77", {200, contents(files, share)});
    DownloadLinkSharingTask task(L"K77", fromUtf8(receiveDir));
    EXPECT_EQ(run(task), kSuccess);
    expectFiles(files);
    EXPECT_EQ(server.count("/register"), 1u);
    EXPECT_EQ(server.count("/download/K77"), 0u);
    EXPECT_EQ(share.count("/download/K77"), 1u);
    EXPECT_EQ(share.count("/register"), 0u);
    EXPECT_EQ(share.requests("/download/K77").at(0).header("Access-Token"), "access-uid-3");
    EXPECT_EQ(option.prefs()["share_server"], share.url(""));
    EXPECT_EQ(option.prefs()["velora_uid"], "uid-3");
}

TEST_F(LinkSharingScripted, WithoutUrlsOrStoredShareServerTheRegistrationHostServes)
{
    // No preferences and no URLs in the registration reply: the task falls back to the
    // registration host and stores it as the share server.
    scriptLookup("K77");
    server.answer("/register", {200, registration("uid-5", false)});
    server.answer("/download/K77", {200, contents(files, server)});
    DownloadLinkSharingTask task(L"K77", fromUtf8(receiveDir));
    EXPECT_EQ(run(task), kSuccess);
    expectFiles(files);
    EXPECT_EQ(option.prefs()["share_server"], server.url(""));
}

TEST_F(LinkSharingScripted, KeysThePartnerDoesNotHave)
{
    struct Case {
        const char* what;
        bool lookupAnswers;  // key/search knows the key
        bool linkSharing;
        const char* partnerReply;  // empty: the partner must not be asked
    };
    // Three ways the key can be unknown: the lookup does not answer, it names an ordinary key, or
    // the partner's list reply carries an error rcode.
    const std::vector<Case> cases = {
        {"unknown to the service", false, false, ""},
        {"an ordinary key", true, false, ""},
        {"unknown to the partner", true, true, R"({"rcode":"4000201016"})"},
    };
    for (const auto& c : cases) {
        // Each case gets its own host and option, so counts and preferences do not carry over
        // between cases.
        HttpDouble host;
        scriptAuthentication(host);
        LinkOption own;
        own.api = host.url("/api/v1/");
        own.partner = host.url("");
        if (c.lookupAnswers) {
            Json::Value search(Json::objectValue);
            search["is_link_sharing"] = c.linkSharing;
            search["authz_key"] = "AZ-1";
            search["key"] = "123456";
            search["server"] = host.url("/file/v1/");
            search["mode"] = "upload";
            host.answer("/api/v1/key/search/123456", {200, search.toStyledString()});
        }
        host.answer("/register", {200, registration("uid-4", true, &host)});
        // An empty reply string means the list path stays unscripted, and the checks below expect
        // it untouched.
        if (*c.partnerReply)
            host.answer("/download/123456", {200, c.partnerReply});
        EventRecorder events;
        DownloadLinkSharingTask task(L"123456", fromUtf8(receiveDir));
        runTask(task, token, own, events);
        EXPECT_EQ(events.outcome(), kNoSuchKey) << c.what;
        EXPECT_EQ(host.count("/download/123456"), *c.partnerReply ? 1u : 0u) << c.what;
        if (!*c.partnerReply) {
            // When the partner is never asked, registration must not happen either.
            EXPECT_EQ(host.count("/register"), 0u) << c.what;
        }
        // The ordinary transfer path under the lookup's file server is never used.
        EXPECT_EQ(host.count("/file/v1/recv"), 0u) << c.what;
        EXPECT_TRUE(namesBelow(receiveDir).empty()) << c.what;
    }
}

TEST_F(LinkSharingScripted, FailedRegistrationEndsAfterTwoAttempts)
{
    scriptLookup("K77");
    // Every registration fails with 503. The task tries exactly twice, reports a peer error and
    // never asks for the list.
    server.answer("/register", {503, ""});
    DownloadLinkSharingTask task(L"K77", fromUtf8(receiveDir));
    const EventList outcome = run(task);
    ASSERT_FALSE(outcome.empty());
    EXPECT_EQ(outcome.back(), kFinishedError);
    // The run says why it ended: the partner turned the device away.
    EXPECT_TRUE(recorder.has(BaseTask::STATE_ERROR, TransferTask::ERROR_FILE_BY_PEER));
    EXPECT_EQ(server.count("/register"), 2u);
    EXPECT_EQ(server.count("/download/K77"), 0u);
    // The key lookup's answer is kept, so the next run goes straight to the partner.
    EXPECT_EQ(option.prefs()["auth_key"], "AZ-1");
}

// A partner that holds this device back (too many unknown keys or wrong secrets from here) is
// asked once, and the run ends with "too many requests" and the partner's Retry-After.
TEST_F(LinkSharingScripted, PartnerHoldingTheDeviceBackSaysWhenToRetry)
{
    scriptLookup("K77");
    server.answer("/register", {200, registration("uid-7", true)});
    // The reply carries a Retry-After header of 42, which the task must expose as the retry delay.
    server.answer("/download/K77", {429, R"({"rcode":"4290000001"})", 0, {{"Retry-After", "42"}}});
    DownloadLinkSharingTask task(L"K77", fromUtf8(receiveDir));
    const EventList outcome = run(task);
    ASSERT_FALSE(outcome.empty());
    EXPECT_EQ(outcome.back(), kFinishedError);
    EXPECT_TRUE(recorder.has(BaseTask::STATE_ERROR, BaseTask::ERROR_TOO_MANY_REQUESTS));
    EXPECT_FALSE(recorder.has(BaseTask::STATE_ERROR, TransferTask::ERROR_FILE_BY_PEER));
    EXPECT_EQ(task.retryAfterSeconds(), 42);
    // A throttled list is asked for only once; nothing is retried and nothing is written.
    EXPECT_EQ(server.count("/download/K77"), 1u);
    EXPECT_TRUE(namesBelow(receiveDir).empty());
}

TEST_F(LinkSharingScripted, UnreachablePartnerIsANetworkError)
{
    scriptLookup("K77");
    const TestSupport::RefusedPort refused;
    // A refused connection to the partner counts as a network error, not a peer refusal.
    option.partner = "http://127.0.0.1:" + std::to_string(refused.port());
    DownloadLinkSharingTask task(L"K77", fromUtf8(receiveDir));
    const EventList outcome = run(task);
    ASSERT_FALSE(outcome.empty());
    EXPECT_EQ(outcome.back(), kFinishedError);
    EXPECT_TRUE(recorder.has(BaseTask::STATE_ERROR, BaseTask::ERROR_SERVER_NETWORK));
    EXPECT_FALSE(recorder.has(BaseTask::STATE_ERROR, TransferTask::ERROR_FILE_BY_PEER));
    EXPECT_TRUE(namesBelow(receiveDir).empty());
}

TEST_F(LinkSharingScripted, UnsafePartnerNamesStayInsideTheFolder)
{
    presetPrefs(server.url(""));
    // The folder is created beforehand, so the final listing can show that only the safe file was
    // added.
    fs::create_directories(receiveDir);
    // A parent-relative name and an absolute name must both be refused; the plain name must still
    // arrive.
    const std::vector<SharedFile> hostile = {{"../x.txt", "evil"}, {"/tmp/abs-x.txt", "evil"}, {"ok.txt", "fine"}};
    server.answer("/download/K77", {200, contents(hostile, server)});
    DownloadLinkSharingTask task(L"K77", fromUtf8(receiveDir));
    const EventList outcome = run(task);
    int refused = 0;
    for (const auto& e : recorder.events())
        refused += e.first == 2 && e.second == DownloadTask::ERROR_FILE_UNSAFE_NAME;
    EXPECT_EQ(refused, 2);
    ASSERT_FALSE(outcome.empty());
    EXPECT_EQ(outcome.back(), kFinishedError);
    EXPECT_FALSE(fs::exists(temp.file("x.txt")));
    EXPECT_FALSE(fs::exists(temp.file("x.txt.trovanti")));
    // The hostile files are refused before any fetch, so their URLs are never requested.
    EXPECT_EQ(server.count("/f/0"), 0u);
    EXPECT_EQ(server.count("/f/1"), 0u);
    EXPECT_EQ(readFile(receiveDir + "/ok.txt"), "fine");
    const std::vector<std::string> inside = {"ok.txt"};
    EXPECT_EQ(namesBelow(receiveDir), inside);
}

TEST_F(LinkSharingScripted, RetryPassFetchesAFreshListAndKeepsFinishedFiles)
{
    presetPrefs(server.url(""));
    const std::string list = contents(files, server);
    server.answer("/download/K77", {200, list});
    // The second file comes short once, late enough that the first one is surely under way.
    server.answerSequence("/f/1", {{200, files[1].bytes.substr(0, 1), 300}, {200, files[1].bytes}});
    DownloadLinkSharingTask task(L"K77", fromUtf8(receiveDir));
    EXPECT_EQ(run(task), kSuccess);
    expectFiles(files);
    // The retry pass requests the list again but fetches only the unfinished file; the finished
    // one is requested once.
    EXPECT_EQ(server.count("/download/K77"), 2u);
    EXPECT_EQ(server.count("/f/0"), 1u);
    EXPECT_EQ(server.count("/f/1"), 2u);
}

TEST_F(LinkSharingScripted, FileUrlsOtherThanHttpAreNotFollowed)
{
    presetPrefs(server.url(""));
    TempDir secret;
    writeFile(secret.file("secret.txt"), "local secret");
    Json::Value reply(Json::objectValue);
    reply["rcode"] = "0000000000";
    Json::Value item(Json::objectValue);
    item["name"] = "copy.txt";
    // The original URL uses the file scheme and points at a real local file, which must not be
    // read or copied.
    item["original"] = "file://" + secret.file("secret.txt");
    item["size"] = 12;
    reply["contents"].append(item);
    server.answer("/download/K77", {200, reply.toStyledString()});
    DownloadLinkSharingTask task(L"K77", fromUtf8(receiveDir));
    const EventList outcome = run(task);
    ASSERT_FALSE(outcome.empty());
    EXPECT_EQ(outcome.back(), kFinishedError);
    EXPECT_FALSE(recorder.has(TransferTask::STATE_TRANSFERRING, TransferTask::TRANSFERRING_START_NEW_FILE));
    EXPECT_TRUE(namesBelow(receiveDir).empty());
}

TEST_F(LinkSharingScripted, CancelWhileThePartnerStallsEndsPromptly)
{
    presetPrefs(server.url(""));
    // The list reply is held back for 20 seconds, so the task is still waiting on it when
    // cancelled.
    server.answer("/download/K77", {200, contents(files, server), 20000});
    DownloadLinkSharingTask task(L"K77", fromUtf8(receiveDir));
    // The task is started by hand instead of through runTask, so the test can cancel it
    // mid-request.
    useTestApiKey();
    task.setAuthTokenValue(&token);
    task.setOptionValues(&option);
    recorder.attach(task);
    task.start();
    // Polls for up to about 3 seconds, in steps of 10 ms, until the list request reaches the
    // server.
    for (int i = 0; i < 300 && server.count("/download/K77") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.count("/download/K77"), 1u);
    const auto before = std::chrono::steady_clock::now();
    task.cancel();
    task.wait();
    // The cancel must end the run within 3 seconds, well before the 20-second reply. The run then
    // reports only the cancel outcome and sends no second list request.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    const EventList expected = {kFinishedCancel};
    EXPECT_EQ(recorder.outcome(), expected);
    EXPECT_EQ(server.count("/download/K77"), 1u);
    EXPECT_TRUE(namesBelow(receiveDir).empty());
}

// ---------------------------------------------------------------------------------------------
// End to end against the real service and its partner double.

class LinkSharingService : public ::testing::Test {
protected:
    // Picks a free peer port once for the whole suite.
    static void SetUpTestSuite() { useFreePeerPort(); }

    void SetUp() override
    {
        // All three URLs come from the running service, so the partner double used is the
        // service's own.
        option.api = service.apiUrl();
        option.push = service.pushUrl();
        option.partner = service.partnerUrl();
    }

    std::wstring share(const std::vector<SharedFile>& shared)
    {
        // Shares the files by link through the service and returns the key as a wide string; an
        // empty key means the share failed.
        return fromUtf8(TestSupport::shareByLink(service, shared));
    }

    void expectReceived(const std::string& dir, const std::vector<SharedFile>& shared)
    {
        for (const auto& f : shared) {
            const std::string path = dir + "/" + f.name;
            ASSERT_TRUE(isFile(path)) << path;
            EXPECT_EQ(md5(readFile(path)), md5(f.bytes)) << path;
        }
        std::vector<std::string> expected;
        for (const auto& f : shared)
            expected.push_back(f.name);
        // Any regular file found below the folder must be one of the shared names; directories are
        // not checked.
        for (const auto& name : namesBelow(dir)) {
            if (isFile(dir + "/" + name)) {
                EXPECT_NE(std::find(expected.begin(), expected.end(), name), expected.end()) << name;
            }
        }
    }

    ServiceProcess service;
    TempDir temp;
    AuthTokenValue token;
    LinkOption option;
};

TEST_F(LinkSharingService, TermsThenReceiveThenSecondRunGoesStraightToThePartner)
{
    const std::vector<SharedFile> shared = {
        {"photo.bin", randomBytes(900 * 1024 + 11, 3)},
        {"notes.txt", "shared by link"},
        {"empty.dat", ""},
        {"more.bin", randomBytes(64 * 1024, 4)},
    };
    const std::wstring key = share(shared);
    ASSERT_FALSE(key.empty());

    // An ordinary receive recognises the partner key and hands out the terms.
    {
        EventRecorder events;
        std::string terms;
        // A plain download task given the partner key must stop with the link-sharing error. The
        // terms URL is read inside the callback when that error arrives.
        DownloadTask probe(key, fromUtf8(temp.file("plain")));
        useTestApiKey();
        probe.setAuthTokenValue(&token);
        probe.setOptionValues(&option);
        probe.setCallback([&](int state, int detail, const void*) {
            if (state == 2 && detail == DownloadTask::ERROR_LINK_SHARING_KEY)
                terms = boost::any_cast<std::string>(probe.getValue(DownloadTask::VALUE_TERMS_URL));
            events.add(state, detail);
        });
        probe.start();
        probe.wait();
        const EventList expected = {errorEvent(Ostrel::DownloadTask::ERROR_LINK_SHARING_KEY), kFinishedError};
        EXPECT_EQ(events.outcome(), expected);
        EXPECT_EQ(terms, service.partnerUrl() + "terms");
        EXPECT_TRUE(namesBelow(temp.file("plain")).empty());
    }

    // The key is typed in lower case to show that the task accepts it in either case.
    std::wstring typed = key;
    for (auto& c : typed)
        c = static_cast<wchar_t>(std::towlower(c));
    const std::string first = temp.file("first");
    {
        EventRecorder events;
        DownloadLinkSharingTask task(typed, fromUtf8(first));
        runTask(task, token, option, events);
        EXPECT_EQ(events.outcome(), kSuccess);
        EXPECT_TRUE(task.IsTransferComplete());
        expectReceived(first, shared);
    }
    const std::map<std::string, std::string> prefs = option.prefs();
    for (const auto& name : kPrefNames)
        EXPECT_FALSE(prefs.count(name) == 0 || prefs.at(name).empty()) << name;
    EXPECT_EQ(option.prefs()["share_server"], "http://127.0.0.1:" + std::to_string(service.partnerPort()));
    // Two lookups so far, one by the plain task and one by the first link-sharing run, and one
    // registration.
    EXPECT_EQ(service.logCount("/key/search/"), 2u);
    EXPECT_EQ(service.logCount(" POST /register "), 1u);

    // Everything is stored now: the second run asks the partner for the list and nothing else.
    const std::string second = temp.file("second");
    {
        EventRecorder events;
        DownloadLinkSharingTask task(key, fromUtf8(second));
        runTask(task, token, option, events);
        EXPECT_EQ(events.outcome(), kSuccess);
        expectReceived(second, shared);
    }
    // The second run adds no lookup, registration or login; only the list request count rises to
    // two.
    EXPECT_EQ(service.logCount("/key/search/"), 2u);
    EXPECT_EQ(service.logCount(" POST /register "), 1u);
    EXPECT_EQ(service.logCount(" POST /authorization "), 0u);
    EXPECT_EQ(service.logCount(" GET /download/"), 2u);
}

TEST_F(LinkSharingService, NameLeadingOutOfTheFolderIsRefused)
{
    // The parent-relative name must be refused, while the safe file in the same share is still
    // written.
    const std::vector<SharedFile> shared = {{"../x", "outside"}, {"inside.txt", "inside"}};
    const std::wstring key = share(shared);
    ASSERT_FALSE(key.empty());
    const std::string dir = temp.file("recv");
    EventRecorder events;
    DownloadLinkSharingTask task(key, fromUtf8(dir));
    runTask(task, token, option, events);
    EXPECT_TRUE(events.has(BaseTask::STATE_ERROR, DownloadTask::ERROR_FILE_UNSAFE_NAME));
    ASSERT_FALSE(events.outcome().empty());
    EXPECT_EQ(events.outcome().back(), kFinishedError);
    EXPECT_FALSE(fs::exists(temp.file("x")));
    EXPECT_FALSE(fs::exists(temp.file("x.trovanti")));
    EXPECT_EQ(readFile(dir + "/inside.txt"), "inside");
}

}  // namespace
