/*
 * Exercises ServerInfo::getData against a local HTTP double, a refused port and proxy variables,
 * checking the request it builds, the result it returns and what it logs. Each test fills public
 * fields of a fresh ServerInfo (credential pointer, api key, task time, timeouts, cancel flags)
 * and calls getData with a URL, a request object and a response object. It then reads back the
 * double's recorded requests, the response, the captured log or fields such as lastCurlCode and
 * retryAfter. Throughout, the result is the HTTP status when an answer arrives, -1 for a transport
 * failure or cancel, -2 for an unparsable success body and -3 when a proxy demands authentication.
 */
#include "ostrel/AuthTokenValue.h"
#include "ostrel/ServerInfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "support/FreePort.h"
#include "support/HttpDouble.h"

using namespace Ostrel;
using TestSupport::HttpAnswer;
using TestSupport::HttpDouble;
using TestSupport::HttpRecord;

namespace {

// Returns the header names of a recorded request in the order the record holds them, repeats kept,
// so a test can check order and not just presence.
std::vector<std::string> headerNames(const HttpRecord& record)
{
    std::vector<std::string> names;
    for (const auto& h : record.headers)
        names.push_back(h.first);
    return names;
}

// Sets a proxy variable for the scope of a test; libcurl reads it on each request.
class ScopedEnv {
public:
    // Remembers whether the variable existed and its old value before overwriting, so the
    // destructor can put the environment back; a variable set to an empty string still counts as
    // existing.
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // Restores the old value, or removes the variable when there was none, so later tests see the
    // environment they started with.
    ~ScopedEnv()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name string must outlive the object; the tests pass
    // literals.
    const char* name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace

TEST(ServerInfo, SendsHeadersInFixedOrderAndCompactBody)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    server.answer("/api/v1/key/push", {200, R"({"ok":1})"});

    AuthTokenValue token;
    token.authToken = "tok";
    ServerInfo info;
    info.apiKey = "0123456789abcdef0123456789abcdef";
    info.authTokenValue = &token;
    info.taskTime = 1700000000123;
    // Given out of name order on purpose: the check at the end expects them sent sorted as Alpha,
    // Mid, Zeta.
    info.extraHeaders = {{"Zeta", "z"}, {"Alpha", "a"}, {"Mid", "m"}};

    Json::Value request(Json::objectValue), response;
    // The bytes beyond ASCII must reach the body exactly as given, not as escape sequences.
    request["name"] = "\xC3\xA9 x";
    request["n"] = 3;
    ASSERT_EQ(info.getData(server.url("/api/v1/key/push"), request, response), 200);
    EXPECT_EQ(response["ok"].asInt(), 1);

    const auto records = server.requests();
    ASSERT_EQ(records.size(), 1u);
    const HttpRecord& r = records[0];
    EXPECT_EQ(r.method, "POST");
    // libcurl puts Host and Accept first; ours follow in their fixed order.
    std::vector<std::string> ours;
    for (const std::string& name : headerNames(r)) {
        // Content-Length is skipped too, since where it lands is up to libcurl and not part of the
        // order under test.
        if (name != "Host" && name != "Accept" && name != "Content-Length")
            ours.push_back(name);
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"User-Agent", "Content-Type", "Ostrel-Key", "Authorization", "Alpha",
                                              "Mid", "Zeta"}));
    EXPECT_EQ(r.header("User-Agent"), "ostrel/1.0");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Ostrel-Key"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(r.header("Authorization"), "Bearer tok");
    EXPECT_EQ(r.header("Alpha"), "a");
    EXPECT_FALSE(r.hasHeader("Expect"));
    // Compact JSON with keys in sorted order (n, name, task_time) and a trailing newline;
    // task_time comes from info.taskTime, not from the caller.
    EXPECT_EQ(r.body, "{\"n\":3,\"name\":\"\xC3\xA9 x\",\"task_time\":1700000000123}\n");
    // getData writes task_time into the caller's request object itself, not only into the body it
    // sends.
    EXPECT_EQ(request["task_time"].asUInt64(), 1700000000123ULL);
}

TEST(ServerInfo, ChoosesTheStrongestCredential)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    // Every path gets the same answer, so cases differ only in the credential sent.
    server.setFallback({200, "{}"});
    struct Case {
        bool withToken;
        std::string deviceId, devicePassword, authToken;
        std::string expected;  // empty: no Authorization header
        std::string logged;    // a bearer token shows only its first characters, a short one none
    };
    // Precedence traced by the rows: no token record, or only one of device id and password, sends
    // nothing; both device fields give Basic and log the device id; any non-empty authToken wins
    // as Bearer. In the log the 3-character token shows as ***, while the 14-character one keeps
    // its first 6 characters followed by "...".
    const std::vector<Case> cases = {
        {false, "dev", "pw", "", "", ""},
        {true, "", "", "", "", ""},
        {true, "dev", "", "", "", ""},
        {true, "", "pw", "", "", ""},
        {true, "dev", "pw", "", "Basic ZGV2OnB3", "dev"},
        {true, "dev", "pw", "tok", "Bearer tok", "***"},
        {true, "", "", "tok", "Bearer tok", "***"},
        {true, "", "", "tok-0123456789", "Bearer tok-0123456789", "tok-01..."},
    };
    for (const Case& c : cases) {
        LogCapture log;
        AuthTokenValue token;
        token.deviceId = c.deviceId;
        token.devicePassword = c.devicePassword;
        token.authToken = c.authToken;
        ServerInfo info;
        info.authTokenValue = c.withToken ? &token : nullptr;
        server.clearRequests();
        Json::Value request(Json::objectValue), response;
        ASSERT_EQ(info.getData(server.url("/a"), request, response), 200);
        const auto records = server.requests();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].hasHeader("Authorization"), !c.expected.empty()) << c.expected;
        EXPECT_EQ(records[0].header("Authorization"), c.expected);
        // apiKey is left at its default here, and then no Ostrel-Key header is sent.
        EXPECT_FALSE(records[0].hasHeader("Ostrel-Key"));
        ASSERT_FALSE(log.lines().empty());
        // The request object is empty and taskTime is unset, so the body part of the line is empty
        // and the line ends right after "=> ".
        EXPECT_EQ(log.lines()[0], "[REQ] " + server.url("/a") + " [" + c.logged + "] => \n");
    }
}

TEST(ServerInfo, BodyIsEmptyWithoutMembersAndTaskTimeOnlyWhenSet)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    server.setFallback({200, ""});
    struct Case {
        long long taskTime;
        std::string body;
    };
    // With taskTime 0 nothing is added, so the empty request goes as an empty body yet still as a
    // POST; with 42 task_time is the only member.
    for (const Case& c : std::vector<Case>{{0, ""}, {42, "{\"task_time\":42}\n"}}) {
        server.clearRequests();
        ServerInfo info;
        info.taskTime = c.taskTime;
        Json::Value request(Json::objectValue);
        // Starts as a string so that any overwrite by getData would show.
        Json::Value response("untouched");
        ASSERT_EQ(info.getData(server.url("/e"), request, response), 200);
        EXPECT_EQ(response.asString(), "untouched");  // an empty 2xx body leaves it alone
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].body, c.body);
        EXPECT_EQ(server.requests()[0].method, "POST");
    }
}

TEST(ServerInfo, NoBodyMakesAGet)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    server.answer("/g", {200, "[1,2]"});
    ServerInfo info;
    Json::Value request(Json::objectValue), response;
    request["x"] = 1;
    // Passing true makes a GET and drops the request's members, so x is never sent.
    ASSERT_EQ(info.getData(server.url("/g"), request, response, true), 200);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].body, "");
    EXPECT_EQ(response.size(), 2u);  // any JSON root is accepted
}

TEST(ServerInfo, ResultsFollowTheConvention)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    struct Case {
        HttpAnswer answer;
        int result;
        bool responseTouched;
    };
    // Only a 2xx answer with a non-empty body that parses fills the response, and the 201 row
    // shows a leading // comment line is accepted. A 2xx body that fails to parse gives -2, 204
    // with no body keeps its status, other statuses come back as they are without touching the
    // response, and 407 becomes -3.
    const std::vector<Case> cases = {
        {{200, R"({"a":1})"}, 200, true},
        {{201, "// comment\n{\"a\":1}"}, 201, true},
        {{200, "not json"}, -2, false},
        {{204, ""}, 204, false},
        {{404, R"({"a":1})"}, 404, false},
        {{500, R"({"a":1})"}, 500, false},
        {{503, "busy"}, 503, false},
        {{407, ""}, -3, false},
        {{302, "", 0, {{"Location", "/elsewhere"}}}, 302, false},  // redirects are not followed
    };
    for (const Case& c : cases) {
        server.answer("/r", c.answer);
        // /elsewhere answers successfully, so following the 302's Location would be caught by the
        // count at the end.
        server.answer("/elsewhere", {200, R"({"a":2})"});
        ServerInfo info;
        Json::Value request(Json::objectValue), response("before");
        EXPECT_EQ(info.getData(server.url("/r"), request, response), c.result) << c.answer.status;
        if (c.responseTouched)
            EXPECT_EQ(response["a"].asInt(), 1);
        else
            EXPECT_EQ(response.asString(), "before") << c.answer.status;
    }
    EXPECT_EQ(server.count("/elsewhere"), 0u);
}

TEST(ServerInfo, LogsRequestAndResponse)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    server.answer("/l", {404, "nope"});
    LogCapture log;
    ServerInfo info;
    Json::Value request(Json::objectValue), response;
    request["k"] = "v";
    ASSERT_EQ(info.getData(server.url("/l"), request, response), 404);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    // The logged body is the compact JSON with its own newline, followed by the line's newline,
    // hence the double \n; the brackets are empty because no credential was set.
    EXPECT_EQ(lines[0], "[REQ] " + server.url("/l") + " [] => {\"k\":\"v\"}\n\n");
    // The answer body is logged as it came, even though it is not JSON and the status is an error.
    EXPECT_EQ(lines[1], "[RES] " + server.url("/l") + " (404) => nope\n");
}

TEST(ServerInfo, LogNeverHoldsThePassword)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    server.answer("/p", {200, "{}"});
    LogCapture log;
    ServerInfo info;
    Json::Value request(Json::objectValue), response;
    request["user_id"] = "ann@example.com";
    request["password"] = "typed-secret-1";
    ASSERT_EQ(info.getData(server.url("/p"), request, response), 200);
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].find("typed-secret-1"), std::string::npos);
    EXPECT_NE(lines[0].find("ann@example.com"), std::string::npos);
    // Only the logged copy has the password replaced by ***; the user id next to it is kept.
    EXPECT_NE(lines[0].find("\"password\":\"***\""), std::string::npos);
    // The service still gets it.
    ASSERT_EQ(server.requests("/p").size(), 1u);
    EXPECT_NE(server.requests("/p")[0].body.find("typed-secret-1"), std::string::npos);
}

TEST(ServerInfo, LogNeverHoldsTheTokens)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    server.answer("/t",
                  {200, R"({"access_token":"tok-secret-0123456789","refresh_token":"ref-secret-9","user":"ann"})"});
    LogCapture log;
    AuthTokenValue token;
    token.authToken = "bearer-secret-0123456789";
    ServerInfo info;
    info.authTokenValue = &token;
    Json::Value request(Json::objectValue), response;
    request["user_id"] = "ann@example.com";
    ASSERT_EQ(info.getData(server.url("/t"), request, response), 200);
    std::string all;
    for (const auto& line : log.lines())
        all += line;
    // Masking covers the answer's access_token and refresh_token members and the bearer token of
    // the request line alike.
    for (const char* secret : {"tok-secret", "ref-secret", "bearer-secret-0123456789"})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
    // What the log is for stays readable: the address, the user, the answer's other members.
    EXPECT_NE(all.find("ann@example.com"), std::string::npos);
    EXPECT_NE(all.find("\"user\":\"ann\""), std::string::npos);
    // The caller still gets the real values, and the service the real token.
    EXPECT_EQ(response["access_token"].asString(), "tok-secret-0123456789");
    ASSERT_EQ(server.requests("/t").size(), 1u);
}

TEST(ServerInfo, TransportFailureIsMinusOne)
{
    LogCapture log;
    ServerInfo info;
    Json::Value request(Json::objectValue), response;
    // A local port where connections are refused, so the call fails before any HTTP exchange takes
    // place.
    const TestSupport::RefusedPort refused;
    const int port = refused.port();
    EXPECT_EQ(info.getData("http://127.0.0.1:" + std::to_string(port) + "/x", request, response), -1);
    // The libcurl error code of the failed transfer is kept in lastCurlCode for the caller.
    EXPECT_NE(info.lastCurlCode, 0);
    EXPECT_EQ(log.countStartingWith("server failed: "), 1u);
    // A transport failure logs exactly one "server failed: " line and no [RES] line, since no
    // answer arrived.
    EXPECT_EQ(log.countStartingWith("[RES]"), 0u);
}

TEST(ServerInfo, TimeoutEndsASlowRequest)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    // The third answer field holds the answer back; 5000 against a timeout of 1 means the
    // whole-request timeout has to end the call, which the 3000 ms bound checks.
    server.answer("/slow", {200, "{}", 5000});
    ServerInfo info;
    info.timeout = 1;
    Json::Value request(Json::objectValue), response;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(info.getData(server.url("/slow"), request, response), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(3000));
}

// A service that takes the request and stays silent: the low-speed limit ends it, whole-request
// timeout or not; a long poll (no low-speed limit) waits for its answer.
TEST(ServerInfo, SilentServiceEndsByTheLowSpeedLimit)
{
    ServerInfo defaults;
    // Both limits are positive by default, so a service that never answers cannot hold a request
    // indefinitely.
    EXPECT_GT(defaults.connectTimeout, 0);
    EXPECT_GT(defaults.lowSpeedTime, 0);
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    server.answer("/silent", {200, "{}", 8000});
    server.answer("/poll", {200, "{\"a\":1}", 1500});
    ServerInfo info;
    // No whole-request timeout is set here; only the low-speed limit can end the /silent request.
    info.lowSpeedTime = 1;
    Json::Value request(Json::objectValue), response;
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(info.getData(server.url("/silent"), request, response), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(4000));
    // 28 is libcurl's operation-timed-out code.
    EXPECT_EQ(info.lastCurlCode, 28);  // timed out

    // lowSpeedTime 0 turns the limit off, so the answer delayed by 1500 is waited for and parsed.
    info.lowSpeedTime = 0;
    EXPECT_EQ(info.getData(server.url("/poll"), request, response), 200);
    EXPECT_EQ(response["a"].asInt(), 1);
}

// Another scheme in a configured URL never reaches the network (an FTP client would wait forever for
// a greeting from an HTTP server).
TEST(ServerInfo, OnlyHttpSchemesAreUsed)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    const std::string hostPort = server.url("/").substr(std::string("http://").size());
    ServerInfo info;
    Json::Value request(Json::objectValue), response;
    for (const std::string scheme : {"ftp://", "gopher://", "file://", "dict://"}) {
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(info.getData(scheme + hostPort + "x", request, response), -1) << scheme;
        // Each scheme must fail within 1000 ms, so it is refused before any connection could sit
        // waiting.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000)) << scheme;
    }
    // Nothing reached the double under any scheme.
    EXPECT_EQ(server.requests("/x").size(), 0u);
}

TEST(ServerInfo, RetryAfterOfTheLastAnswerIsKept)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    server.answer("/busy", {429, "", 0, {{"Retry-After", "42"}}});
    server.answer("/date", {503, "", 0, {{"Retry-After", "Fri, 31 Dec 2027 23:59:59 GMT"}}});
    server.answer("/ok", {200, "{}"});
    ServerInfo info;
    Json::Value request(Json::objectValue), response;
    EXPECT_EQ(info.getData(server.url("/busy"), request, response), 429);
    // A delta-seconds Retry-After is stored as its number.
    EXPECT_EQ(info.retryAfter, 42);
    EXPECT_EQ(info.getData(server.url("/date"), request, response), 503);
    // An HTTP-date Retry-After is not turned into a delay, and the field is 0 after it, not the
    // earlier 42.
    EXPECT_EQ(info.retryAfter, 0);
    EXPECT_EQ(info.getData(server.url("/busy"), request, response), 429);
    EXPECT_EQ(info.getData(server.url("/ok"), request, response), 200);
    // An answer without the header resets the field to 0, so retryAfter always belongs to the last
    // answer.
    EXPECT_EQ(info.retryAfter, 0);
}

TEST(ServerInfo, CancelDuringASlowResponseReturnsPromptly)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    server.answer("/slow", {200, "{}", 10000});
    LogCapture log;
    ServerInfo info;
    Json::Value request(Json::objectValue), response;
    // getData runs on another thread so that cancel can be called from this one while the transfer
    // blocks.
    auto result = std::async(std::launch::async, [&] { return info.getData(server.url("/slow"), request, response); });
    // Waits until the double has seen the request, so the cancel hits a transfer in flight rather
    // than one not yet begun.
    ASSERT_TRUE(server.waitForRequests(1, 5000));
    const auto begin = std::chrono::steady_clock::now();
    info.cancel();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_EQ(result.get(), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(2000));
    // A cancelled request is reported through the same failure log line as a transport error.
    EXPECT_EQ(log.countStartingWith("server failed: "), 1u);
}

TEST(ServerInfo, OwnerCancelAbortsEvenAfterTheFlagWasCleared)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    server.answer("/slow", {200, "{}", 10000});
    // The owner's flag is already true before getData starts, and getData must still return -1
    // well before the 10000 delay ends.
    std::atomic<bool> ownerCancel{true};
    ServerInfo info;
    info.ownerCancelFlag = &ownerCancel;
    Json::Value request(Json::objectValue), response;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(info.getData(server.url("/slow"), request, response), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(3000));
}

TEST(ServerInfo, ProxyAuthenticationIsMinusThree)
{
    HttpDouble proxy;
    ASSERT_TRUE(proxy.isRunning());
    proxy.setFallback({407, "", 0, {{"Proxy-Authenticate", "Basic realm=\"p\""}}});
    // Nothing is expected to listen on this port; the proxy answers both cases before the target
    // could be reached.
    const int target = TestSupport::freePort();
    ScopedEnv noProxy("no_proxy", "");
    ScopedEnv noProxyUpper("NO_PROXY", "");
    ScopedEnv http("http_proxy", proxy.url());
    ScopedEnv https("https_proxy", proxy.url());
    struct Case {
        std::string url;
        std::string method;
    };
    // Plain HTTP: the proxy's 407 is the answer status. HTTPS: the tunnel is refused, a library failure.
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + std::to_string(target) + "/api", "POST"},
        {"https://127.0.0.1:" + std::to_string(target) + "/api", "CONNECT"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        proxy.clearRequests();
        ServerInfo info;
        Json::Value request(Json::objectValue), response;
        EXPECT_EQ(info.getData(c.url, request, response), -3) << c.url;
        const auto records = proxy.requests();
        ASSERT_FALSE(records.empty()) << c.url;
        // The plain URL reaches the proxy as a forwarded POST, the https one as a CONNECT for the
        // tunnel.
        EXPECT_EQ(records[0].method, c.method);
        if (c.method == "CONNECT") {
            // Only the refused tunnel logs this line; in the plain case the 407 arrives as an
            // answer status.
            EXPECT_EQ(log.countStartingWith("proxy auth required\n"), 1u);
        }
    }
}

// A thread's requests share one connection, and nothing of one request (credential, headers, body)
// is carried into the next. Another thread has a connection of its own; a connection the service
// closed is replaced without a failure.
TEST(ServerInfo, RequestsOfAThreadShareOneConnectionAndNothingElse)
{
    HttpDouble server;
    ASSERT_TRUE(server.isRunning());
    server.answer("/api/v1/a", {200, R"({"n":1})"});
    server.answer("/api/v1/b", {200, R"({"n":2})"});
    // The first answer closes the connection; the second must still be served on a new one without
    // a failure reaching the caller.
    server.answerSequence("/api/v1/closing", {{200, R"({"n":3})", 0, {{"Connection", "close"}}}, {200, R"({"n":4})"}});

    // Builds a fresh ServerInfo per call, adding an Extra header when given a token and a secret
    // member for a POST, so anything carried into a later request would show. Returns n on a 200
    // and the negated status otherwise.
    const auto ask = [&](const std::string& path, AuthTokenValue* token, bool get) {
        ServerInfo info;
        info.authTokenValue = token;
        if (token)
            info.extraHeaders = {{"Extra", "x"}};
        Json::Value request(Json::objectValue), response;
        if (!get)
            request["secret"] = "s";
        const int status = info.getData(server.url(path), request, response, get);
        return status == 200 ? response["n"].asInt() : -status;
    };
    AuthTokenValue token;
    token.authToken = "tok";
    EXPECT_EQ(ask("/api/v1/a", &token, false), 1);
    EXPECT_EQ(ask("/api/v1/b", nullptr, true), 2);
    EXPECT_EQ(ask("/api/v1/closing", nullptr, true), 3);
    EXPECT_EQ(ask("/api/v1/closing", nullptr, true), 4);
    int otherThread = 0;
    // A new thread must open a connection of its own rather than borrow this one.
    std::thread([&] { otherThread = ask("/api/v1/a", nullptr, true); }).join();
    EXPECT_EQ(otherThread, 1);

    const auto records = server.requests();
    ASSERT_EQ(records.size(), 5u);
    // clientPort is the client side of the connection, so equal ports mean the same reused
    // connection.
    EXPECT_NE(records[0].clientPort, 0);
    EXPECT_EQ(records[1].clientPort, records[0].clientPort);
    EXPECT_EQ(records[2].clientPort, records[0].clientPort);
    EXPECT_NE(records[3].clientPort, records[2].clientPort);  // after "Connection: close"
    EXPECT_NE(records[4].clientPort, records[3].clientPort);  // the other thread
    EXPECT_EQ(records[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(records[0].header("Extra"), "x");
    EXPECT_EQ(records[0].method, "POST");
    // Only the first request had a credential, the extra header and a body; none of it may appear
    // in later ones.
    for (size_t i = 1; i < records.size(); ++i) {
        EXPECT_EQ(records[i].method, "GET") << i;
        EXPECT_FALSE(records[i].hasHeader("Authorization")) << i;
        EXPECT_FALSE(records[i].hasHeader("Extra")) << i;
        EXPECT_TRUE(records[i].body.empty()) << i;
    }
}
