// The pass loop of the transfer tasks against a scripted file server: failed passes are retried,
// the retry limit ends in a failure report, per-file events follow what the bytes did, and a cancel
// during a pass ends the task at once.
#include "ostrel/DownloadTask.h"
#include "ostrel/FileUtil.h"
#include "ostrel/LogFunc.h"
#include "ostrel/UploadTask.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <tuple>

#include <boost/any.hpp>
#include <boost/filesystem.hpp>

#include "TransferTestUtil.h"

using namespace Ostrel;
using namespace TaskTest;
using TestSupport::HttpAnswer;

namespace fs = boost::filesystem;

namespace {

// How long run() waits for the FINISHED event before it cancels the task and fails the test.
constexpr int kFinishLimitMs = 30000;
// Local names for the (state, detail) pairs that are compared against Recorder::outcome().
const std::pair<int, int> kSucceeded = TaskTest::kFinishedSuccess;
const std::pair<int, int> kCancelled = TaskTest::kFinishedCancel;
const std::pair<int, int> kFailed = TaskTest::kFinishedError;

// Every event a task delivers, with the record state at delivery, plus the task's values as the
// callback saw them at the FINISHED event.
class Recorder {
public:
    // One delivered event; data is the pointer the callback received, which fileDetails uses to
    // tell which file record a per-file event belongs to.
    struct Seen {
        int state;
        int detail;
        const void* data;
    };
    // Snapshot taken inside the FINISHED callback, so the tests check what an owner could read at
    // that moment rather than after wait() returns.
    struct Values {
        std::wstring key;
        std::vector<TransferTask::FileState*> files;
        std::string peer;
        int expires = 0;
        TransferTask::Mode mode = TransferTask::MODE_NONE;
        // Pointer returned for the file list at its update event, kept so a test can check that
        // the list was exposed at all.
        const void* listPtr = nullptr;
    };

    void attach(TransferTask& task)
    {
        // Everything is recorded under the mutex, and the task's values are read from inside the
        // callback.
        task.setCallback([this, &task](int state, int detail, const void* data) {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back({state, detail, data});
            // Only the pointer from the most recent list update is kept; the tests expect exactly
            // one update per task.
            if (detail == TransferTask::PREPARING_UPDATED_FILE_LIST)
                listPtr_ = task.getValuePtr(TransferTask::VALUE_FILE_LIST);
            // State 1 is treated as FINISHED here; outcome() keeps states 1 and 2.
            if (state == 1) {
                // any_cast throws if a value has another type than expected, which fails the test.
                values_.key = boost::any_cast<std::wstring>(task.getValue(TransferTask::VALUE_KEY));
                values_.files = boost::any_cast<std::vector<TransferTask::FileState*>>(
                    task.getValue(TransferTask::VALUE_FILE_LIST));
                values_.peer = boost::any_cast<std::string>(task.getValue(TransferTask::VALUE_PEER_DEVICE_ID));
                values_.expires = boost::any_cast<int>(task.getValue(TransferTask::VALUE_EXPIRES_TIME));
                values_.mode = boost::any_cast<TransferTask::Mode>(task.getValue(TransferTask::VALUE_MODE));
                values_.listPtr = listPtr_;
                finished_ = true;
            }
            // The notification comes after every event, not only at FINISHED, so waitFor can see
            // any detail.
            changed_.notify_all();
        });
    }
    bool waitFinished(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers a FINISHED event that arrived before the wait began, and spurious
        // wakeups.
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return finished_; });
    }
    bool waitFor(int detail, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Scans the whole history, so a detail delivered before the call also satisfies it.
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto& s : seen_)
                if (s.detail == detail)
                    return true;
            return false;
        });
    }
    // Returns a copy, so callers iterate without holding the lock while the task may still post
    // events.
    std::vector<Seen> seen() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    Values values() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_;
    }
    // ERROR and FINISHED events only.
    EventList outcome() const
    {
        // Keeps states 1 and 2 in delivery order, as the (state, detail) pairs the tests compare
        // against.
        EventList out;
        for (const auto& s : seen())
            if (s.state == 1 || s.state == 2)
                out.emplace_back(s.state, s.detail);
        return out;
    }
    // Start and finish details (25604-25607) posted for one record, in order.
    std::vector<int> fileDetails(const void* record) const
    {
        std::vector<int> out;
        // Keeps per-file events (state 100) whose data is this record and whose detail is at or
        // above the start detail, in delivery order.
        for (const auto& s : seen())
            if (s.state == 100 && s.data == record && s.detail >= TransferTask::TRANSFERRING_START_NEW_FILE)
                out.push_back(s.detail);
        return out;
    }
    int count(int state) const
    {
        int n = 0;
        // A bool adds 0 or 1, so this counts the events with the given state.
        for (const auto& s : seen())
            n += s.state == state;
        return n;
    }
    int countDetail(int detail) const
    {
        int n = 0;
        for (const auto& s : seen())
            n += s.detail == detail;
        return n;
    }

private:
    // Mutable so the const readers can lock; the condition variable pairs with it for both waits.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
    Values values_;
    const void* listPtr_ = nullptr;
    bool finished_ = false;
};

// Counts the hooks of the receive task.
class ProbeDownload : public DownloadTask {
public:
    using DownloadTask::DownloadTask;
    // Mutable so the const start hook can count, and atomic because the test reads the counts from
    // its own thread.
    mutable std::atomic<int> starts{0};
    mutable std::atomic<int> finishes{0};

protected:
    // Counts, then defers entirely to the real hook, so the task behaves as a plain DownloadTask.
    void startTransferFile(FileStateEx& record) const override
    {
        ++starts;
        DownloadTask::startTransferFile(record);
    }
    bool finishTransferFile(FileStateEx& record) override
    {
        ++finishes;
        return DownloadTask::finishTransferFile(record);
    }
};

// Cuts its temporary file short right before the first move into place, as a disk or another
// program could.
class ShortTempDownload : public ProbeDownload {
public:
    using ProbeDownload::ProbeDownload;

protected:
    // exchange makes only the first call cut the file, to half the announced size; later calls
    // move the file untouched.
    bool finishTransferFile(FileStateEx& record) override
    {
        if (!cut_.exchange(true))
            ::truncate(toUtf8(record.tempPath).c_str(), static_cast<off_t>(record.size / 2));
        return ProbeDownload::finishTransferFile(record);
    }

private:
    std::atomic<bool> cut_{false};
};

// One remote file of a scripted "transfer" reply.
struct Offer {
    // One remote file: sent is the offset the reply says is already delivered, 0 meaning from the
    // start.
    std::string name;
    uint64_t size = 0;
    std::string url;
    uint64_t sent = 0;
};

const std::string kErrorPage(4096, 'E');  // longer than the files below: its bytes are no file bytes

// Per-file details expected for one record. Each failed pass adds PAUSE, with a RESUME before
// every pause after the first; success adds RESUME (if any pass failed) and END_FILE. For example,
// 2 failed passes and success give START, PAUSE, RESUME, PAUSE, RESUME, END_FILE, while 0 and
// success give START, END_FILE.
std::vector<int> expectedDetails(int failedPasses, bool succeeds)
{
    std::vector<int> out = {TransferTask::TRANSFERRING_START_NEW_FILE};
    for (int i = 0; i < failedPasses; ++i) {
        if (i > 0)
            out.push_back(TransferTask::TRANSFERRING_RESUME);
        out.push_back(TransferTask::TRANSFERRING_PAUSE);
    }
    if (succeeds) {
        if (failedPasses > 0)
            out.push_back(TransferTask::TRANSFERRING_RESUME);
        out.push_back(TransferTask::TRANSFERRING_END_FILE);
    }
    return out;
}

class TransferTaskCore : public ScriptedTransferTest<TransferOption> {
protected:
    // The lookup of "111111" answers with expires 1700000600 for receives. Key creation returns
    // "222222" with the double's "/file/v1/" as its server, so sends report to the double too.
    void SetUp() override
    {
        ScriptedTransferTest::SetUp();
        fs::create_directories(receiveDir);
        Json::Value search = keySearch("111111");
        search["expires_time"] = 1700000600;
        answerKeySearch(search);
        Json::Value created(Json::objectValue);
        created["key"] = "222222";
        created["server"] = server.url("/file/v1/");
        created["expires_time"] = 1700000900;
        created["created_time"] = 1700000300;
        server.answer("/api/v1/key/create", {200, created.toStyledString()});
    }

    // Builds one file-service reply with peer "peer-9" and time 1500000000 on every file; with no
    // files, "file" is never touched and so is absent.
    static std::string reply(const std::string& state, const std::vector<Offer>& files = {}, bool noRetry = false,
                             bool parallel = false)
    {
        Json::Value r(Json::objectValue);
        r["state"] = state;
        r["no_retry"] = noRetry;
        r["parallel_transfer"] = parallel;
        r["peer_device_id"] = "peer-9";
        for (const auto& f : files) {
            Json::Value item(Json::objectValue);
            item["name"] = f.name;
            item["size"] = Json::UInt64(f.size);
            item["time"] = 1500000000;
            item["url"] = f.url;
            item["sent"] = Json::UInt64(f.sent);
            r["file"].append(item);
        }
        return r.toStyledString();
    }

    // Answers for a file server path: each reply once, the last one repeating.
    void replies(const std::string& path, const std::vector<std::string>& bodies)
    {
        // Every body is answered with 200; only the sequence of bodies varies.
        std::vector<HttpAnswer> answers;
        for (const auto& b : bodies)
            answers.push_back({200, b});
        server.answerSequence(path, answers);
    }

    // A send of `src` in `mode`, or the receive of "111111" into the receive folder.
    std::unique_ptr<TransferTask> makeTask(bool send, const std::string& src,
                                           TransferTask::Mode mode = TransferTask::MODE_UPLOAD) const
    {
        // A send of one path; a receive ignores src and mode and writes into the option's download
        // folder.
        if (send)
            return std::unique_ptr<TransferTask>(new UploadTask({fromUtf8(src)}, mode));
        return std::unique_ptr<TransferTask>(new DownloadTask(L"111111", option.downloadPath));
    }

    // Wires the task to the test's record, options and `recorder`, and starts it.
    void start(TransferTask& task, Recorder& recorder)
    {
        // The callback is attached before start, so no early event is missed.
        useTestApiKey();
        task.setAuthTokenValue(&token);
        task.setOptionValues(&option);
        recorder.attach(task);
        task.start();
    }

    // Runs the task to its end; one that does not end in time is cancelled and the test fails.
    EventList run(TransferTask& task, Recorder& recorder, int limitMs = kFinishLimitMs)
    {
        // Zero channel retry time makes a failing request end its pass at once, so the pass loop
        // and not the channel does the retrying.
        task.setChannelRetryTime(0);
        const auto begin = std::chrono::steady_clock::now();
        start(task, recorder);
        if (!recorder.waitFinished(limitMs)) {
            ADD_FAILURE() << "task did not finish within " << limitMs << " ms";
            // Cancel, then the wait below, so the task's work cannot outlive the test's objects.
            task.cancel();
        }
        task.wait();
        // Measured from before start to after wait, so it bounds the whole run including retries.
        elapsedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
        return recorder.outcome();
    }

    std::vector<Json::Value> reports(const std::string& path)
    {
        std::vector<Json::Value> out;
        for (const auto& r : server.requests(path))
            out.push_back(parse(r.body));
        return out;
    }
    std::vector<std::string> reportStates(const std::string& path)
    {
        std::vector<std::string> out;
        for (const auto& r : reports(path))
            out.push_back(r["state"].asString());
        return out;
    }
    // For example, states("query", 2, "complete") gives query, transfer, transfer, complete.
    static std::vector<std::string> states(const std::string& first, int transfers, const std::string& last)
    {
        std::vector<std::string> out = {first};
        out.insert(out.end(), transfers, "transfer");
        out.push_back(last);
        return out;
    }

    // Set by run() and read by the retry test to bound the whole run.
    long long elapsedMs = 0;
};

// Receive: each failed pass is followed by another one until five retries are used up.
TEST_F(TransferTaskCore, ReceiveRetriesFailedPassesUpToFiveTimes)
{
    // The second argument differs between tests, so each test gets its own byte content.
    const std::string bytes = randomBytes(3000, 11);
    struct Case {
        int failures;
        bool parallel;
    };
    // Five failures succeed on the sixth GET, six use up every pass; the parallel case repeats
    // five failures with the parallel flag set.
    for (const Case c : {Case{5, false}, Case{6, false}, Case{5, true}}) {
        SCOPED_TRACE("failures " + std::to_string(c.failures) + (c.parallel ? " parallel" : ""));
        server.clearRequests();
        Recorder recorder;
        const std::string dir = temp.file("recv" + std::to_string(c.failures) + (c.parallel ? "p" : ""));
        fs::create_directories(dir);
        const std::string url = server.url("/f/a");
        // Each failing GET returns a 500 with the error page, and only the last answer carries the
        // file.
        std::vector<HttpAnswer> gets(c.failures, HttpAnswer(500, kErrorPage));
        gets.push_back({200, bytes});
        server.answerSequence("/f/a", gets);
        const std::string offer = reply("transfer", {{"a.bin", bytes.size(), url}}, false, c.parallel);
        // Six identical offers and then the final answer, which repeats for any further report.
        std::vector<std::string> bodies(6, offer);
        bodies.push_back(reply(c.failures < 6 ? "complete" : "fail"));
        replies("/file/v1/recv", bodies);

        ProbeDownload task(L"111111", fromUtf8(dir));
        const EventList outcome = run(task, recorder);
        const bool succeeds = c.failures < 6;
        EXPECT_EQ(outcome, EventList({succeeds ? kSucceeded : kFailed}));
        EXPECT_LT(elapsedMs, 20000);
        // With 5 failures: five failing GETs plus one success gives 6. With 6: the sixth pass is
        // the last, so no seventh GET, and min caps the count at 6.
        EXPECT_EQ(server.count("/f/a"), static_cast<size_t>(std::min(c.failures + (succeeds ? 1 : 0), 6)));
        // A report follows each of the first five failed passes; after the sixth failure the
        // report is "fail", and after a success it is "complete".
        EXPECT_EQ(reportStates("/file/v1/recv"),
                  states("query", std::min(c.failures, 5), succeeds ? "complete" : "fail"));

        const Recorder::Values values = recorder.values();
        ASSERT_EQ(values.files.size(), 1u);
        const TransferTask::FileState* record = values.files[0];
        // For 5 failures and success: START, PAUSE, four pairs of RESUME and PAUSE, then RESUME
        // and END_FILE.
        EXPECT_EQ(recorder.fileDetails(record), expectedDetails(std::min(c.failures, 6), succeeds));
        // The start hook runs once per file, however many passes there are.
        EXPECT_EQ(task.starts.load(), 1);
        EXPECT_EQ(task.IsTransferComplete(), succeeds);
        if (succeeds) {
            EXPECT_EQ(task.finishes.load(), 1);
            EXPECT_EQ(record->transferred, bytes.size());
            EXPECT_EQ(md5(readFile(dir + "/a.bin")), md5(bytes));
            EXPECT_EQ(File::lastWriteTime(dir + "/a.bin"), 1500000000);
            // The temporary file is gone once the data sits under its final name.
            EXPECT_FALSE(fs::exists(dir + "/a.bin.trovanti"));
        } else {
            EXPECT_EQ(task.finishes.load(), 0);
            EXPECT_EQ(record->transferred, 0u);
            EXPECT_FALSE(fs::exists(dir + "/a.bin"));
        }
        // The values as the callback saw them.
        EXPECT_EQ(values.key, L"111111");
        // This differs from the "peer-9" in the file-service replies.
        EXPECT_EQ(values.peer, "sender-1");
        EXPECT_EQ(values.expires, 1700000600);
        // The mode reads MODE_UPLOAD on the receive side too.
        EXPECT_EQ(values.mode, TransferTask::MODE_UPLOAD);
        EXPECT_EQ(record->name, L"a.bin");
        EXPECT_EQ(record->path, fromUtf8(dir + "/a.bin"));
        EXPECT_EQ(record->size, bytes.size());
        // The file list was exposed once, and six passes did not update it again.
        EXPECT_NE(values.listPtr, nullptr);
        EXPECT_EQ(recorder.countDetail(TransferTask::PREPARING_UPDATED_FILE_LIST), 1);
    }
}

// Whatever the channel counted, a temporary file short of the size never takes the final name: the
// file is paused and fetched again in the next pass.
TEST_F(TransferTaskCore, TemporaryFileShortOfItsSizeIsFetchedAgain)
{
    const std::string bytes = randomBytes(5000, 12);
    const std::string url = server.url("/f/a");
    server.answer("/f/a", {200, bytes});
    const std::string offer = reply("transfer", {{"a.bin", bytes.size(), url}});
    // The first pass fetches the whole file, but the cut makes it short, so it is paused; the
    // second offer fetches it again and the third answer completes.
    replies("/file/v1/recv", {offer, offer, reply("complete")});
    Recorder recorder;
    ShortTempDownload task(L"111111", fromUtf8(receiveDir));
    EXPECT_EQ(run(task, recorder), EventList({kSucceeded}));
    // Two GETs: the full first fetch did not count, because the file on disk was short.
    EXPECT_EQ(server.count("/f/a"), 2u);
    EXPECT_EQ(reportStates("/file/v1/recv"), states("query", 1, "complete"));
    EXPECT_EQ(md5(readFile(receiveDir + "/a.bin")), md5(bytes));
    EXPECT_FALSE(fs::exists(receiveDir + "/a.bin.trovanti"));
    const Recorder::Values values = recorder.values();
    ASSERT_EQ(values.files.size(), 1u);
    // One paused pass, then RESUME and END_FILE.
    EXPECT_EQ(recorder.fileDetails(values.files[0]), expectedDetails(1, true));
}

// Send: a PUT the peer refuses is a paused file, however many bytes went out; the last pass resumes
// at the offset the service reports.
TEST_F(TransferTaskCore, SendRetriesFailedPassesAndResumesAtTheServiceOffset)
{
    const std::string bytes = randomBytes(3000, 12);
    const std::string src = temp.file("src/s.bin");
    fs::create_directories(temp.file("src"));
    writeFile(src, bytes);
    for (const int failures : {5, 6}) {
        SCOPED_TRACE("failures " + std::to_string(failures));
        server.clearRequests();
        Recorder recorder;
        const std::string path = "/u/" + std::to_string(failures);
        // failures refused PUTs, then an accepted one.
        std::vector<HttpAnswer> puts(failures, HttpAnswer(500, "refused"));
        puts.push_back({200, ""});
        server.answerSequence(path, puts);
        // Five offers start at 0; the sixth reports 1000 bytes already delivered, so the last pass
        // sends only the rest.
        std::vector<std::string> bodies(5, reply("transfer", {{"s.bin", bytes.size(), server.url(path)}}));
        bodies.push_back(reply("transfer", {{"s.bin", bytes.size(), server.url(path), 1000}}));
        const bool succeeds = failures < 6;
        bodies.push_back(reply(succeeds ? "complete" : "fail"));
        replies("/file/v1/send", bodies);

        UploadTask task({fromUtf8(src)}, TransferTask::MODE_UPLOAD);
        EXPECT_EQ(run(task, recorder), EventList({succeeds ? kSucceeded : kFailed}));
        // A send's first report is "transfer", not "query".
        EXPECT_EQ(reportStates("/file/v1/send"), states("transfer", 5, succeeds ? "complete" : "fail"));
        const auto sent = server.requests(path);
        // Six PUTs in both cases: with 5 failures the sixth succeeds, with 6 it is refused as well
        // and no seventh is made.
        ASSERT_EQ(sent.size(), 6u);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(sent[i].method, "PUT");
            // The first five passes start at offset 0, so each sends the whole file with no
            // Content-Range.
            EXPECT_EQ(sent[i].header("Content-Range"), "") << i;
            EXPECT_EQ(md5(sent[i].body), md5(bytes)) << i;
        }
        // The sixth PUT starts at the service's offset; in this header the end equals the full
        // size, 3000.
        EXPECT_EQ(sent[5].header("Content-Range"), "bytes 1000-3000/3000");
        EXPECT_EQ(md5(sent[5].body), md5(bytes.substr(1000)));

        const Recorder::Values values = recorder.values();
        ASSERT_EQ(values.files.size(), 1u);
        const TransferTask::FileState* record = values.files[0];
        EXPECT_EQ(recorder.fileDetails(record), expectedDetails(std::min(failures, 6), succeeds));
        EXPECT_EQ(task.IsTransferComplete(), succeeds);
        EXPECT_EQ(record->name, L"s.bin");
        EXPECT_EQ(record->path, fromUtf8(src));
        EXPECT_EQ(values.key, L"222222");
        EXPECT_EQ(values.peer, "peer-9");  // the task knows no peer itself: the session's
        EXPECT_EQ(values.expires, 1700000900);
        EXPECT_EQ(values.mode, TransferTask::MODE_UPLOAD);
    }
}

// How the service's answers after a failed pass end the task.
TEST_F(TransferTaskCore, AnswersAfterAFailedPassDecideTheOutcome)
{
    const std::string bytes = randomBytes(500, 13);
    struct Case {
        const char* name;
        bool noRetry;
        int afterPass;  // HTTP status of the report after the failed pass
        std::string answer;
        std::vector<std::string> reports;
        EventList outcome;
    };
    // In every case the single GET fails; the second answer, to the report after that pass,
    // decides how the task ends.
    const std::vector<Case> cases = {
        {"no_retry: the first failure is final", true, 200, reply("fail"), {"query", "fail"}, {kFailed}},
        {"the service fails the retry: the peer failed",
         false,
         200,
         reply("fail"),
         {"query", "transfer"},
         {errorEvent(TransferTask::ERROR_FILE_BY_PEER), kFailed}},
        {"the service cancels the retry", false, 200, reply("cancel"), {"query", "transfer"}, {kCancelled}},
        {"an answer that is no instruction", false, 200, reply("query"), {"query", "transfer"}, {kFailed}},
        // The service, not the peer, is what failed; the owner hears so.
        {"the report itself fails",
         false,
         500,
         "",
         {"query", "transfer", "transfer", "transfer"},
         {errorEvent(BaseTask::ERROR_SERVER_NETWORK), kFailed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        Recorder recorder;
        // The case's index in the vector names its folder, so no case sees another's files.
        const std::string dir = temp.file(std::string("answers-") + std::to_string(&c - &cases[0]));
        server.answer("/f/x", HttpAnswer(500, kErrorPage));
        server.answerSequence("/file/v1/recv",
                              {{200, reply("transfer", {{"x.bin", bytes.size(), server.url("/f/x")}}, c.noRetry)},
                               {c.afterPass, c.answer}});
        DownloadTask task(L"111111", fromUtf8(dir));
        EXPECT_EQ(run(task, recorder), c.outcome);
        EXPECT_EQ(reportStates("/file/v1/recv"), c.reports);
        // One GET in every case: none of these answers allows a second pass.
        EXPECT_EQ(server.count("/f/x"), 1u);
        EXPECT_FALSE(task.IsTransferComplete());
        EXPECT_FALSE(fs::exists(dir + "/x.bin"));
        const Recorder::Values values = recorder.values();
        ASSERT_EQ(values.files.size(), 1u);
        // One PAUSE and no END_FILE: the file never finished.
        EXPECT_EQ(recorder.fileDetails(values.files[0]), expectedDetails(1, false));
    }
}

// A first answer other than "transfer" ends the task before any file moves.
TEST_F(TransferTaskCore, FirstAnswerOtherThanTransferMovesNoFile)
{
    struct Case {
        const char* state;
        EventList outcome;
    };
    // "wrong_key" and "fail" each add their own ERROR; "cancel" ends as cancelled; any other state
    // is a plain failure.
    const std::vector<Case> cases = {
        {"wrong_key", {errorEvent(DownloadTask::ERROR_NO_EXIST_KEY), kFailed}},
        {"fail", {errorEvent(TransferTask::ERROR_FILE_BY_PEER), kFailed}},
        {"cancel", {kCancelled}},
        {"no_request", {kFailed}},
        {"complete", {kFailed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        server.clearRequests();
        Recorder recorder;
        server.answer("/file/v1/recv", {200, reply(c.state, {{"x.bin", 10, server.url("/f/x")}})});
        DownloadTask task(L"111111", option.downloadPath);
        EXPECT_EQ(run(task, recorder), c.outcome);
        EXPECT_EQ(reportStates("/file/v1/recv"), std::vector<std::string>({"query"}));
        // No per-file event and no list update: the first answer ends the task before files are
        // prepared.
        EXPECT_EQ(recorder.count(100), 0);
        EXPECT_EQ(recorder.countDetail(TransferTask::PREPARING_UPDATED_FILE_LIST), 0);
        EXPECT_EQ(server.count("/f/x"), 0u);
    }
}

// A refused connection puts the host on the black list the next report carries, so the service can
// offer another address; the list stays for the rest of the session.
TEST_F(TransferTaskCore, RefusedHostIsBlackListedAndTheNextAddressIsUsed)
{
    const std::string bytes = randomBytes(2000, 14);
    const TestSupport::RefusedPort refused;
    const int deadPort = refused.port();
    // The black list stores host:port in this form, which the entries below are compared against.
    const std::string dead = "127.0.0.1:" + std::to_string(deadPort);
    server.answer("/f/b", {200, bytes});
    // The first offer points at the refused port; the second points at the double, which serves
    // the file.
    replies("/file/v1/recv", {reply("transfer", {{"b.bin", bytes.size(), "http://" + dead + "/f/b"}}),
                              reply("transfer", {{"b.bin", bytes.size(), server.url("/f/b")}}), reply("complete")});
    Recorder recorder;
    DownloadTask task(L"111111", option.downloadPath);
    EXPECT_EQ(run(task, recorder), EventList({kSucceeded}));
    const auto sent = reports("/file/v1/recv");
    ASSERT_EQ(sent.size(), 3u);
    // The first report precedes the failure, so it has no list.
    EXPECT_FALSE(sent[0].isMember("black_list"));
    // The list appears in both later reports, including "complete".
    for (size_t i : {1u, 2u}) {
        ASSERT_EQ(sent[i]["black_list"].size(), 1u) << i;
        EXPECT_EQ(sent[i]["black_list"][0].asString(), dead) << i;
    }
    EXPECT_EQ(sent[1]["state"].asString(), "transfer");
    EXPECT_EQ(sent[2]["state"].asString(), "complete");
    EXPECT_EQ(md5(readFile(receiveDir + "/b.bin")), md5(bytes));
    // One paused pass at the refused host, then the file completes on the second address.
    EXPECT_EQ(recorder.fileDetails(recorder.values().files.at(0)), expectedDetails(1, true));
}

// A file finished in an earlier pass is not fetched again; the report after the failed pass tells
// the service how much of each file is here.
TEST_F(TransferTaskCore, FileCompletedInAnEarlierPassIsSkipped)
{
    const std::string a = randomBytes(1500, 15);
    const std::string b = randomBytes(2500, 16);
    server.answer("/f/1", {200, a});
    // The first GET of b.bin fails; the second serves it.
    server.answerSequence("/f/2", {HttpAnswer(500, kErrorPage), {200, b}});
    const std::string urlA = server.url("/f/1");
    const std::string urlB = server.url("/f/2");
    replies("/file/v1/recv",
            {reply("transfer", {{"a.txt", a.size(), urlA}, {"b.bin", b.size(), urlB}}),
             reply("transfer", {{"a.txt", a.size(), urlA, a.size()}, {"b.bin", b.size(), urlB}}), reply("complete")});
    LogCapture log;
    Recorder recorder;
    DownloadTask task(L"111111", option.downloadPath);
    EXPECT_EQ(run(task, recorder), EventList({kSucceeded}));
    // The log line shows the skip happened in the second pass.
    EXPECT_TRUE(log.contains("skip file: a.txt\n"));
    EXPECT_EQ(server.count("/f/1"), 1u);
    EXPECT_EQ(server.count("/f/2"), 2u);
    const auto sent = reports("/file/v1/recv");
    ASSERT_EQ(sent.size(), 3u);
    // The report after the failed pass gives a.txt's full size and 0 for b.bin, whose bytes were
    // not kept.
    EXPECT_EQ(sent[1]["file"][0]["size"].asUInt64(), a.size());
    EXPECT_EQ(sent[1]["file"][1]["size"].asUInt64(), 0u);
    const auto files = recorder.values().files;
    ASSERT_EQ(files.size(), 2u);
    // a.txt finishes in the first pass without a pause; b.bin pauses once, then finishes.
    EXPECT_EQ(recorder.fileDetails(files[0]), expectedDetails(0, true));
    EXPECT_EQ(recorder.fileDetails(files[1]), expectedDetails(1, true));
    EXPECT_EQ(md5(readFile(receiveDir + "/a.txt")), md5(a));
    EXPECT_EQ(md5(readFile(receiveDir + "/b.bin")), md5(b));
}

// Nothing to move is no success: an empty send never reports "complete".
TEST_F(TransferTaskCore, EmptySendNeverReportsComplete)
{
    // The first report plus five retries all get "transfer"; the report that follows gets "fail".
    replies("/file/v1/send", {reply("transfer"), reply("transfer"), reply("transfer"), reply("transfer"),
                              reply("transfer"), reply("transfer"), reply("fail")});
    Recorder recorder;
    UploadTask task(std::vector<std::wstring>{}, TransferTask::MODE_UPLOAD);
    // An empty task is not complete even before it runs.
    EXPECT_FALSE(task.IsTransferComplete());
    EXPECT_EQ(run(task, recorder), EventList({kFailed}));
    EXPECT_EQ(reportStates("/file/v1/send"), states("transfer", 5, "fail"));
    EXPECT_FALSE(task.IsTransferComplete());
    // No per-file events: there was no file.
    EXPECT_EQ(recorder.count(100), 0);
}

// A cancel while a file moves ends the pass, reports "cancel" once and finishes as cancelled.
TEST_F(TransferTaskCore, CancelDuringAPassEndsPromptly)
{
    const std::string bytes = randomBytes(4000, 17);
    const std::string src = temp.file("c.bin");
    writeFile(src, bytes);
    for (const bool send : {false, true}) {
        SCOPED_TRACE(send ? "send" : "receive");
        server.clearRequests();
        Recorder recorder;
        const std::string path = send ? "/u/c" : "/f/c";
        const std::string reports = send ? "/file/v1/send" : "/file/v1/recv";
        server.answer(path, HttpAnswer(200, send ? "" : bytes, 20000));
        replies(reports, {reply("transfer", {{"c.bin", bytes.size(), server.url(path)}}), reply("cancel")});
        std::unique_ptr<TransferTask> task = makeTask(send, src);
        start(*task, recorder);
        // Waits until the file has started, and then up to five seconds for its request to reach
        // the double, so the cancel lands while the file moves.
        ASSERT_TRUE(recorder.waitFor(TransferTask::TRANSFERRING_START_NEW_FILE, 10000));
        for (int i = 0; i < 500 && server.count(path) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto cancelledAt = std::chrono::steady_clock::now();
        // The three-second bound is measured from this call.
        task->cancel();
        const bool finished = recorder.waitFinished(3000);
        const auto took = std::chrono::steady_clock::now() - cancelledAt;
        EXPECT_TRUE(finished);
        task->wait();
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 3000);
        EXPECT_EQ(recorder.outcome(), EventList({kCancelled}));
        // The first report of the task, then exactly one "cancel".
        EXPECT_EQ(reportStates(reports), std::vector<std::string>({send ? "transfer" : "query", "cancel"}));
        EXPECT_FALSE(task->IsTransferComplete());
        const auto files = recorder.values().files;
        ASSERT_EQ(files.size(), 1u);
        // The interrupted file gets one PAUSE and no END_FILE.
        EXPECT_EQ(recorder.fileDetails(files[0]), expectedDetails(1, false));
        if (!send) {
            // The partial download never takes the final name.
            EXPECT_FALSE(fs::exists(receiveDir + "/c.bin"));
        }
    }
}

// An owner that drops a running task without cancel and wait: the pass stops at once (the channel
// would otherwise keep retrying its ten seconds) and nothing runs on in freed memory.
TEST_F(TransferTaskCore, DestroyingARunningTaskStopsItsPass)
{
    const std::string src = temp.file("d.bin");
    writeFile(src, randomBytes(2000, 18));
    for (const bool send : {false, true}) {
        SCOPED_TRACE(send ? "send" : "receive");
        server.clearRequests();
        const std::string path = send ? "/u/d" : "/f/d";
        // Every request fails, so the channel keeps retrying inside the single pass.
        server.answer(path, HttpAnswer(500, kErrorPage));
        replies(send ? "/file/v1/send" : "/file/v1/recv", {reply("transfer", {{"d.bin", 2000, server.url(path)}})});
        Recorder recorder;
        std::unique_ptr<TransferTask> task = makeTask(send, src);
        start(*task, recorder);  // the channel's own retry time stays
        for (int i = 0; i < 500 && server.count(path) < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(server.count(path), 2u);  // the channel is retrying
        const auto begin = std::chrono::steady_clock::now();
        // Destroys the task with no cancel or wait; the destructor must stop the pass within three
        // seconds.
        task.reset();
        const auto took = std::chrono::steady_clock::now() - begin;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 3000);
        // A dropped task still reports a cancelled finish to the callback.
        EXPECT_EQ(recorder.outcome(), EventList({kCancelled}));
    }
}

// The finish summary: file count, total size and the types, lower-cased, the empty one first.
TEST_F(TransferTaskCore, AnalyticsSummaryOfASend)
{
    const std::string dir = temp.file("types");
    fs::create_directories(dir);
    // Sizes 7, 3 and 2 total 12; "JPG" and "jpg" count as one type, and "c" has no type.
    const std::vector<std::pair<std::string, std::string>> sources = {
        {"a.JPG", "1234567"}, {"b.jpg", "abc"}, {"c", "zz"}};
    std::vector<std::wstring> paths;
    std::vector<Offer> offers;
    for (const auto& s : sources) {
        writeFile(dir + "/" + s.first, s.second);
        paths.push_back(fromUtf8(dir + "/" + s.first));
        // Through the relay: the file server's own address stands in for the placeholder.
        offers.push_back({s.first, s.second.size(), "http://{SERVER_IP}/u/" + s.first});
        // Each upload gets an empty 200, so every PUT is accepted at once.
        server.answer("/u/" + s.first, {200, ""});
    }
    replies("/file/v1/send", {reply("transfer", offers), reply("complete")});
    std::mutex mutex;
    std::vector<std::tuple<std::string, std::string, std::string, long long>> hits;
    std::vector<std::map<std::string, std::string>> summaries;
    // Both hooks are global; they are cleared right after the run so that later tests send no hits
    // into these locals.
    setAnalyticsCallback([&](const char* category, const char* action, const char* label, long long value) {
        std::lock_guard<std::mutex> lock(mutex);
        hits.emplace_back(category, action, label, value);
    });
    setFLAnalyticsCallback([&](const char* name, const std::map<std::string, std::string>& values) {
        std::lock_guard<std::mutex> lock(mutex);
        if (std::string(name) == "upload")
            summaries.push_back(values);
    });
    Recorder recorder;
    UploadTask task(paths, TransferTask::MODE_UPLOAD);
    const EventList outcome = run(task, recorder);
    setAnalyticsCallback(nullptr);
    setFLAnalyticsCallback(nullptr);
    EXPECT_EQ(outcome, EventList({kSucceeded}));
    for (const auto& s : sources)
        EXPECT_EQ(server.requests("/u/" + s.first).at(0).body, s.second);
    // Returns the value of the upload success hit with this label, or -1 when no such hit was
    // sent.
    auto hit = [&](const std::string& label) -> long long {
        for (const auto& h : hits)
            if (std::get<0>(h) == "upload" && std::get<1>(h) == "transfer_success" && std::get<2>(h) == label)
                return std::get<3>(h);
        return -1;
    };
    EXPECT_EQ(hit("transfer_file_number"), 3);
    EXPECT_EQ(hit("transfer_file_size"), 12);
    // The empty type gives a label ending in the underscore, with count 1 for "c".
    EXPECT_EQ(hit("transfer_file_type_"), 1);
    EXPECT_EQ(hit("transfer_file_type_jpg"), 2);
    // Upper-case "JPG" was folded into "jpg", so no hit has that label.
    EXPECT_EQ(hit("transfer_file_type_JPG"), -1);
    // The server-mode hit is present, with value 0.
    EXPECT_EQ(hit("transfer_mode_server"), 0);
    ASSERT_EQ(summaries.size(), 1u);
    const auto& summary = summaries[0];
    EXPECT_EQ(summary.at("result"), "success");
    EXPECT_EQ(summary.at("number"), "3");
    EXPECT_EQ(summary.at("size"), "12");
    // 12 rounded to one significant digit gives 10.
    EXPECT_EQ(summary.at("size_round"), "10");
    // Pairs of type and count joined by commas, with the empty type first.
    EXPECT_EQ(summary.at("type"), ":1,jpg:2");
    EXPECT_EQ(summary.at("mode"), "server");
}

}  // namespace

// The final "complete" report gets no usable answer (the service went away while the bytes moved).
// Files in place on the receiving side, or handed straight to the peer by a sender, stay a success
// that says the service was not told; bytes left on the relay do not, and the cause is named.
TEST_F(TransferTaskCore, CompleteReportWithoutAnAnswer)
{
    const std::string bytes = randomBytes(2000, 31);
    const std::string src = temp.file("out/o.bin");
    fs::create_directories(temp.file("out"));
    writeFile(src, bytes);
    server.answer("/f/get", {200, bytes});
    server.answer("/f/put", {200, " "});
    struct Case {
        const char* name;
        bool receive;
        std::string url;
        EventList outcome;
        bool unreported;
    };
    // A receive and a direct send keep a success that is flagged as unreported; a send through the
    // placeholder address fails with a network error instead.
    const std::vector<Case> cases = {
        {"receive", true, server.url("/f/get"), {kSucceeded}, true},
        {"direct send", false, server.url("/f/put"), {kSucceeded}, true},
        {"send to the relay",
         false,
         "http://{SERVER_IP}/f/put",
         {errorEvent(BaseTask::ERROR_SERVER_NETWORK), kFailed},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        const std::string path = c.receive ? "/file/v1/recv" : "/file/v1/send";
        // The first report gets an offer; the "complete" report gets 503, which repeats for every
        // retry.
        server.answerSequence(path, {{200, reply("transfer", {{"o.bin", bytes.size(), c.url}})}, {503, ""}});
        Recorder recorder;
        // The mode applies to the send only; the receive ignores it.
        std::unique_ptr<TransferTask> task = makeTask(!c.receive, src, TransferTask::MODE_DIRECT);
        EXPECT_EQ(run(*task, recorder), c.outcome);
        // Whatever the outcome, the last report sent was "complete".
        EXPECT_EQ(reportStates(path).back(), "complete");
        // True for the two successes, which the service never confirmed; false for the relay case,
        // which fails instead.
        EXPECT_EQ(boost::any_cast<bool>(task->getValue(TransferTask::VALUE_COMPLETION_UNREPORTED)), c.unreported);
        if (c.receive) {
            EXPECT_EQ(md5(readFile(receiveDir + "/o.bin")), md5(bytes));
            EXPECT_FALSE(fs::exists(receiveDir + "/o.bin.trovanti"));
        }
    }
}

// The service refuses the lookup for now (too many unknown keys): its own ERROR, with the wait the
// service named, instead of a plain failure.
TEST_F(TransferTaskCore, RefusedLookupNamesTheCauseAndTheWait)
{
    // The lookup of an unknown key is refused with 429 and a 30-second Retry-After header.
    server.answer("/api/v1/key/search/333333", {429, "{}", 0, {{"Retry-After", "30"}}});
    Recorder recorder;
    DownloadTask task(L"333333", fromUtf8(receiveDir));
    EXPECT_EQ(run(task, recorder), EventList({errorEvent(BaseTask::ERROR_TOO_MANY_REQUESTS), kFailed}));
    // The wait is read from the Retry-After header.
    EXPECT_EQ(task.retryAfterSeconds(), 30);
    EXPECT_EQ(task.stateToString(BaseTask::ERROR_TOO_MANY_REQUESTS), "ERROR_TOO_MANY_REQUESTS");
    EXPECT_EQ(server.count("/api/v1/key/search/333333"), 1u);  // a 4xx is not retried
    // The refused lookup ends the task before any file-service report.
    EXPECT_EQ(server.count("/file/v1/recv"), 0u);
}
