// The terminal client's table of failure messages: each cause gets its own line, and a resume is
// advised only when there is something to resume.
#include <gtest/gtest.h>

#include "FailureText.h"
#include "common/HumanFormat.h"
#include "ostrel/BaseTask.h"
#include "ostrel/DownloadTask.h"
#include "ostrel/TransferTask.h"

using Ostrel::BaseTask;
using Ostrel::DownloadTask;
using Ostrel::TransferTask;

namespace {

// One row of the table: the result fields and situation flags handed to FailureText::transfer,
// then the substrings the text must contain (says) and must not contain (never).
struct MessageCase {
    const char* name;
    std::vector<int> errors;
    int finish;
    BaseTask::NetworkFailure failure;
    int retryAfter;
    // Marks the receiving side. With ERROR_TOO_MANY_REQUESTS it picks the lookup wording ("too
    // many unknown keys") over the key-making wording ("too many attempts").
    bool receiving;
    // Copied into both listed and moving, so a row either had its file list and began moving data
    // or had neither. When there is no error code, this flag tells a lost connection apart from a
    // sender that never connected.
    bool moving;
    // Count of partial files left on disk. Only a nonzero count may bring the advice to keep them
    // and run again; with zero, the text must not mention resume or partial files.
    size_t partialFiles;
    // Marks an upload given up by its sender, which has its own wording and never advises a
    // resume.
    bool upload;
    std::vector<std::string> says;
    std::vector<std::string> never;
};

// Service address set in every situation; each network-failure row expects it quoted after "cannot
// reach the service at".
const std::string kApi = "http://svc.example:8470/api/v1/";

}  // namespace

TEST(FailureText, EachCauseHasItsOwnMessage)
{
    using F = BaseTask::NetworkFailure;
    // Every row ends in the error state, so the rows differ only in cause and situation.
    const int failed = BaseTask::FINISHED_ERROR;
    // Worked waits: retryAfter 90 must read "1m 30s", 45 must read "45 s", and 0 falls back to
    // "try again in a minute". The row with both NO_EXIST_KEY and EXPIRED_KEY must say expired and
    // never unknown.
    const std::vector<MessageCase> cases = {
        {"service refused connections",
         {BaseTask::ERROR_SERVER_NETWORK},
         failed,
         F::NoConnection,
         0,
         true,
         false,
         0,
         false,
         {"cannot reach the service at " + kApi, "nothing accepts connections"},
         {"sender", "resume"}},
        {"service silent",
         {BaseTask::ERROR_SERVER_NETWORK},
         failed,
         F::NoAnswer,
         0,
         false,
         true,
         0,
         false,
         {"cannot reach the service at " + kApi, "did not answer in time"},
         {"receiver"}},
        {"service name unknown",
         {BaseTask::ERROR_SERVER_NETWORK},
         failed,
         F::NoHost,
         0,
         true,
         false,
         0,
         false,
         {"cannot reach the service at " + kApi, "does not resolve"},
         {}},
        {"service errors",
         {BaseTask::ERROR_SERVER_NETWORK},
         failed,
         F::ServerError,
         0,
         true,
         false,
         0,
         false,
         {"cannot reach the service at " + kApi, "server error"},
         {}},
        {"service down mid-transfer, partial files",
         {BaseTask::ERROR_SERVER_NETWORK},
         failed,
         F::NoConnection,
         0,
         true,
         true,
         1,
         false,
         {"cannot reach the service at " + kApi},
         {"resume", "sender"}},
        {"lookups refused, wait named",
         {BaseTask::ERROR_TOO_MANY_REQUESTS},
         failed,
         F::None,
         90,
         true,
         false,
         0,
         false,
         {"too many unknown keys", "try again in 1m 30s"},
         {"did not connect"}},
        {"key making refused, wait named",
         {BaseTask::ERROR_TOO_MANY_REQUESTS},
         failed,
         F::None,
         45,
         false,
         false,
         0,
         false,
         {"too many attempts", "try again in 45 s"},
         {"unknown keys", "did not connect"}},
        {"lookups refused, wait unknown",
         {BaseTask::ERROR_TOO_MANY_REQUESTS},
         failed,
         F::None,
         0,
         true,
         false,
         0,
         false,
         {"too many unknown keys", "try again in a minute"},
         {}},
        {"sender gone, partial files kept",
         {TransferTask::ERROR_FILE_BY_PEER},
         failed,
         F::None,
         0,
         true,
         true,
         2,
         false,
         {"stopped answering or gave up", "partial files are kept", "run the same command again"},
         {}},
        {"sender gone, nothing to resume",
         {TransferTask::ERROR_FILE_BY_PEER},
         failed,
         F::None,
         0,
         true,
         true,
         0,
         false,
         {"stopped answering or gave up"},
         {"resume", "partial"}},
        {"upload abandoned by its sender",
         {TransferTask::ERROR_FILE_BY_PEER},
         failed,
         F::None,
         0,
         true,
         false,
         0,
         true,
         {"the sender gave up its upload"},
         {"resume"}},
        {"connection lost without partial files",
         {},
         failed,
         F::None,
         0,
         true,
         true,
         0,
         false,
         {"the connection to the sender was lost"},
         {"resume"}},
        {"connection lost with partial files",
         {},
         failed,
         F::None,
         0,
         true,
         true,
         3,
         false,
         {"the connection to the sender was lost", "partial files are kept"},
         {}},
        {"unknown key",
         {DownloadTask::ERROR_NO_EXIST_KEY},
         failed,
         F::None,
         0,
         true,
         false,
         0,
         false,
         {"unknown key 123456"},
         {"expired key"}},
        {"key the service says expired",
         {DownloadTask::ERROR_NO_EXIST_KEY, DownloadTask::ERROR_EXPIRED_KEY},
         failed,
         F::None,
         0,
         true,
         false,
         0,
         false,
         {"expired key 123456", "ask the sender for a new one"},
         {"unknown key"}},
        {"sender never came", {}, failed, F::None, 0, true, false, 0, false, {"the sender did not connect"}, {}},
        {"disk full without partial files",
         {DownloadTask::ERROR_FILE_NO_DISK_SPACE},
         failed,
         F::None,
         0,
         true,
         false,
         0,
         false,
         {"disk full"},
         {"partial"}},
        {"disk full with partial files",
         {DownloadTask::ERROR_FILE_NO_DISK_SPACE},
         failed,
         F::None,
         0,
         true,
         true,
         1,
         false,
         {"disk full", "partial files are kept"},
         {}},
    };
    for (const auto& c : cases) {
        // Labels any failing expectation with the row's name, since all rows run inside one test.
        SCOPED_TRACE(c.name);
        TaskRunner::Result result;
        result.errors = c.errors;
        result.finish = c.finish;
        result.networkFailure = c.failure;
        result.retryAfter = c.retryAfter;
        FailureText::Situation situation;
        situation.receiving = c.receiving;
        // Key and folder are the same for every row; the key-error rows expect this key to appear
        // in the text.
        situation.key = "123456";
        situation.folder = "/tmp";
        situation.apiUrl = kApi;
        situation.listed = c.moving;
        situation.moving = c.moving;
        situation.partialFiles = c.partialFiles;
        situation.upload = c.upload;
        const std::string text = FailureText::transfer(result, situation);
        // Plain substring search: each expected part may appear anywhere, in any order, and a
        // failure prints the whole text.
        for (const auto& part : c.says)
            EXPECT_NE(text.find(part), std::string::npos) << "missing '" << part << "' in: " << text;
        for (const auto& part : c.never)
            EXPECT_EQ(text.find(part), std::string::npos) << "unexpected '" << part << "' in: " << text;
    }
}

// A refusal for lack of space says how much the files need beside what is free.
TEST(FailureText, DiskFullSaysHowMuchIsNeeded)
{
    TaskRunner::Result result;
    result.errors = {DownloadTask::ERROR_FILE_NO_DISK_SPACE};
    result.finish = BaseTask::FINISHED_ERROR;
    FailureText::Situation situation;
    situation.receiving = true;
    situation.key = "123456";
    situation.folder = "/tmp";
    situation.apiUrl = kApi;
    // 5 GiB needed. The expectation builds the figure with the same HumanFormat::bytes call, so it
    // matches whatever unit that function picks.
    situation.spaceNeeded = 5ULL << 30;
    const std::string text = FailureText::transfer(result, situation);
    EXPECT_NE(text.find(HumanFormat::bytes(5ULL << 30) + " needed, "), std::string::npos) << text;
    EXPECT_NE(text.find(" free"), std::string::npos) << text;
    // Zero means no need is known; the same failure must then leave out "needed" entirely.
    situation.spaceNeeded = 0;
    EXPECT_EQ(FailureText::transfer(result, situation).find("needed"), std::string::npos);
}
