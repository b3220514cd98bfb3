#include "ostrel/DownloadTask.h"
#include "ostrel/FileUtil.h"
#include "ostrel/PartialSource.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "TransferTestUtil.h"

using namespace Ostrel;
using namespace TaskTest;
using TestSupport::HttpAnswer;
using TestSupport::TempDir;

namespace fs = boost::filesystem;

namespace {

// A receive folder on a disk with `free` bytes left.
class SmallDiskDownload : public DownloadTask {
public:
    SmallDiskDownload(uint64_t free, const std::wstring& dir) : DownloadTask(L"111111", dir), free_(free) {}

protected:
    uint64_t freeSpace() const override { return free_; }

private:
    uint64_t free_;
};

// A file server scripted by hand: key lookup, then the query, transfer and final replies.
class ScriptedReceive : public ScriptedTransferTest<TransferOption> {
protected:
    void SetUp() override
    {
        ScriptedTransferTest::SetUp();
        outsideDir = temp.file("outside");
        fs::create_directories(receiveDir);
        fs::create_directories(outsideDir);
        answerKeySearch(keySearch("111111"));
    }

    struct RemoteFile {
        std::string name;
        std::string bytes;
        uint64_t sent = 0;
    };

    // Replies: "query" with the list, "transfer" with URLs on the double, then `last`.
    void script(const std::vector<RemoteFile>& remote, const std::string& last, bool noRetry = false,
                bool withQuery = true)
    {
        Json::Value query(Json::objectValue);
        query["state"] = "query";
        Json::Value transfer(Json::objectValue);
        transfer["state"] = "transfer";
        transfer["parallel_transfer"] = false;
        transfer["no_retry"] = noRetry;
        for (size_t i = 0; i < remote.size(); ++i) {
            Json::Value item(Json::objectValue);
            item["name"] = remote[i].name;
            item["size"] = Json::UInt64(remote[i].bytes.size());
            item["time"] = 1500000000;
            query["file"].append(item);
            const std::string path = "/f/" + std::to_string(i);
            item["url"] = server.url(path);
            item["sent"] = Json::UInt64(remote[i].sent);
            transfer["file"].append(item);
            if (remote[i].sent > 0) {
                const std::string rest = remote[i].bytes.substr(remote[i].sent);
                const std::string range = "bytes " + std::to_string(remote[i].sent) + "-" +
                                          std::to_string(remote[i].bytes.size() - 1) + "/" +
                                          std::to_string(remote[i].bytes.size());
                server.answer(path, HttpAnswer(206, rest, 0, {{"Content-Range", range}}));
            } else {
                server.answer(path, {200, remote[i].bytes});
            }
        }
        if (withQuery)
            server.answerSequence("/file/v1/recv",
                                  {{200, query.toStyledString()}, {200, transfer.toStyledString()}, {200, last}});
        else
            server.answerSequence("/file/v1/recv", {{200, transfer.toStyledString()}, {200, last}});
    }

    EventList run(DownloadTask& task)
    {
        runTask(task, token, option, recorder);
        return recorder.outcome();
    }

    std::vector<Json::Value> reports()
    {
        std::vector<Json::Value> result;
        for (const auto& r : server.requests("/file/v1/recv"))
            result.push_back(parse(r.body));
        return result;
    }

    EventRecorder recorder;
    std::string outsideDir;
};

TEST_F(ScriptedReceive, UnsafeNamesAreRefusedAndNothingLandsOutside)
{
    // A link inside the receive folder that points outside it.
    fs::create_directory_symlink(outsideDir, receiveDir + "/link");
    const std::vector<RemoteFile> remote = {
        {"../evil.txt", "evil 1"},      {outsideDir + "/abs.txt", "evil 2"},          {"link/x.txt", "evil 3"},
        {"sub/../../up.txt", "evil 4"}, {std::string("nul\0name.txt", 12), "evil 5"}, {"good/ok.txt", "good bytes"},
    };
    script(remote, R"({"state":"complete"})");
    DownloadTask task(L"111111", fromUtf8(receiveDir));
    const EventList outcome = run(task);

    int refused = 0;
    for (const auto& e : recorder.events())
        refused += e.second == DownloadTask::ERROR_FILE_UNSAFE_NAME;
    EXPECT_EQ(refused, 5);
    ASSERT_FALSE(outcome.empty());
    EXPECT_EQ(outcome.back(), kFinishedError);
    EXPECT_EQ(readFile(receiveDir + "/good/ok.txt"), "good bytes");
    EXPECT_TRUE(listTree(outsideDir).empty());
    EXPECT_FALSE(fs::exists(temp.file("evil.txt")));
    EXPECT_FALSE(fs::exists(temp.file("up.txt")));
    const std::vector<std::string> inside = {"good", "good/ok.txt", "link"};
    EXPECT_EQ(listTree(receiveDir), inside);
    // Only the good file was fetched.
    EXPECT_EQ(server.count("/f/5"), 1u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(server.count("/f/" + std::to_string(i)), 0u) << i;
}

TEST_F(ScriptedReceive, LinkAtTheDestinationIsReplacedNotFollowed)
{
    writeFile(outsideDir + "/target.txt", "outside");
    fs::create_symlink(outsideDir + "/target.txt", receiveDir + "/t.txt");
    fs::create_symlink(outsideDir + "/temp.txt", receiveDir + "/u.txt.trovanti");
    option.rename = false;
    option.resume = false;
    script({{"t.txt", "new t"}, {"u.txt", "new u"}}, R"({"state":"complete"})", false, false);
    DownloadTask task(L"111111", fromUtf8(receiveDir));
    EXPECT_EQ(run(task).back(), kFinishedSuccess);
    EXPECT_EQ(readFile(outsideDir + "/target.txt"), "outside");
    EXPECT_FALSE(fs::exists(outsideDir + "/temp.txt"));
    EXPECT_TRUE(isFile(receiveDir + "/t.txt"));
    EXPECT_EQ(readFile(receiveDir + "/t.txt"), "new t");
    EXPECT_EQ(readFile(receiveDir + "/u.txt"), "new u");
    EXPECT_EQ(File::lastWriteTime(receiveDir + "/u.txt"), 1500000000);
}

// A partial file recorded as coming from this sender's file is resumed; its last 64 KiB are asked
// for again, to prove it is the start of the file offered.
TEST_F(ScriptedReceive, PartialTemporaryFileIsResumed)
{
    const std::string bytes = randomBytes(200000, 7);
    const uint64_t held = 100000, from = held - 65536;
    writeFile(receiveDir + "/big.bin.trovanti", bytes.substr(0, held));
    PartialSource::save(fromUtf8(receiveDir + "/big.bin.trovanti"), {"sender-1", bytes.size(), 1500000000});
    script({{"big.bin", bytes, from}}, R"({"state":"complete"})");
    DownloadTask task(L"111111", fromUtf8(receiveDir));
    EXPECT_EQ(run(task), EventList({kFinishedSuccess}));
    EXPECT_EQ(md5(readFile(receiveDir + "/big.bin")), md5(bytes));
    EXPECT_EQ(listTree(receiveDir), std::vector<std::string>({"big.bin"}));
    const auto sent = reports();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0]["state"].asString(), "query");
    EXPECT_EQ(sent[1]["state"].asString(), "transfer");
    EXPECT_EQ(sent[1]["file"][0]["size"].asUInt64(), from);
    EXPECT_EQ(sent.back()["state"].asString(), "complete");
    const auto gets = server.requests("/f/0");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].header("Range"), "bytes=" + std::to_string(from) + "-");
    EXPECT_TRUE(recorder.has(TransferTask::STATE_TRANSFERRING, TransferTask::TRANSFERRING_START_NEW_FILE));
}

// A partial file with no record of its source, or of another one, is not continued: the file
// offered is received whole under the next free name and the partial stays as it was.
TEST_F(ScriptedReceive, PartialOfUnknownOrOtherSourceIsLeftAlone)
{
    const std::string bytes = randomBytes(200000, 8);
    const std::string old = randomBytes(90000, 9);
    for (const bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "recorded for another device" : "no record");
        server.clearRequests();
        recorder.clear();
        fs::remove_all(receiveDir);
        fs::create_directories(receiveDir);
        writeFile(receiveDir + "/big.bin.trovanti", old);
        if (recorded)
            PartialSource::save(fromUtf8(receiveDir + "/big.bin.trovanti"), {"sender-2", bytes.size(), 1500000000});
        script({{"big.bin", bytes}}, R"({"state":"complete"})");
        DownloadTask task(L"111111", fromUtf8(receiveDir));
        EXPECT_EQ(run(task), EventList({kFinishedSuccess}));
        EXPECT_EQ(md5(readFile(receiveDir + "/big(1).bin")), md5(bytes));
        EXPECT_EQ(readFile(receiveDir + "/big.bin.trovanti"), old);
        EXPECT_FALSE(fs::exists(receiveDir + "/big.bin"));
        const auto sent = reports();
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[1]["file"][0]["size"].asUInt64(), 0u);
    }
}

// The partial file's last piece differs from the bytes offered there: it is not the start of this
// file, so nothing is stored past it and the next pass receives the file from the beginning.
TEST_F(ScriptedReceive, PartialWhoseLastPieceDiffersStartsOver)
{
    const std::string bytes = randomBytes(200000, 10);
    std::string other = bytes.substr(0, 120000);
    other[110000] ^= 0x55;
    writeFile(receiveDir + "/big.bin.trovanti", other);
    PartialSource::save(fromUtf8(receiveDir + "/big.bin.trovanti"), {"sender-1", bytes.size(), 1500000000});
    const uint64_t from = 120000 - 65536;
    Json::Value query(Json::objectValue);
    query["state"] = "query";
    Json::Value item(Json::objectValue);
    item["name"] = "big.bin";
    item["size"] = Json::UInt64(bytes.size());
    item["time"] = 1500000000;
    query["file"].append(item);
    Json::Value resume(Json::objectValue);
    resume["state"] = "transfer";
    resume["parallel_transfer"] = false;
    item["url"] = server.url("/f/0");
    item["sent"] = Json::UInt64(from);
    resume["file"].append(item);
    Json::Value again = resume;
    again["file"][0]["url"] = server.url("/f/1");
    again["file"][0]["sent"] = 0;
    server.answer("/f/0",
                  TestSupport::HttpAnswer(206, bytes.substr(from), 0,
                                          {{"Content-Range", "bytes " + std::to_string(from) + "-199999/200000"}}));
    server.answer("/f/1", {200, bytes});
    server.answerSequence("/file/v1/recv", {{200, query.toStyledString()},
                                            {200, resume.toStyledString()},
                                            {200, again.toStyledString()},
                                            {200, R"({"state":"complete"})"}});
    DownloadTask task(L"111111", fromUtf8(receiveDir));
    EXPECT_EQ(run(task), EventList({kFinishedSuccess}));
    EXPECT_EQ(md5(readFile(receiveDir + "/big.bin")), md5(bytes));
    const auto sent = reports();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1]["file"][0]["size"].asUInt64(), from);
    // The failed pass is reported with what is left: nothing.
    EXPECT_EQ(sent[2]["state"].asString(), "transfer");
    EXPECT_EQ(sent[2]["file"][0]["size"].asUInt64(), 0u);
}

TEST_F(ScriptedReceive, IncompleteFileNeverReplacesTheExistingOne)
{
    writeFile(receiveDir + "/keep.txt", "old contents");
    option.rename = false;
    const std::string bytes = randomBytes(5000, 3);
    script({{"keep.txt", bytes}}, R"({"state":"fail","no_retry":true})", true);
    // The double delivers fewer bytes than announced.
    server.answer("/f/0", {200, bytes.substr(0, 1000)});
    DownloadTask task(L"111111", fromUtf8(receiveDir));
    EXPECT_EQ(run(task).back(), kFinishedError);
    EXPECT_EQ(readFile(receiveDir + "/keep.txt"), "old contents");
    EXPECT_TRUE(recorder.has(TransferTask::STATE_TRANSFERRING, TransferTask::TRANSFERRING_PAUSE));
    EXPECT_EQ(reports().back()["state"].asString(), "fail");
}

TEST_F(ScriptedReceive, FileThatCannotBePlacedFailsTheReceiveAndKeepsItsBytes)
{
    // A folder with contents sits at the final name, so the move into place fails.
    option.rename = false;
    fs::create_directories(receiveDir + "/doc.txt/inside");
    const std::string bytes = randomBytes(3000, 5);
    script({{"doc.txt", bytes}, {"ok.txt", "fine"}}, R"({"state":"complete"})");
    DownloadTask task(L"111111", fromUtf8(receiveDir));
    EXPECT_EQ(run(task).back(), kFinishedError);
    EXPECT_TRUE(recorder.has(BaseTask::STATE_ERROR, DownloadTask::ERROR_FILE_MOVE_FAILED));
    EXPECT_FALSE(recorder.has(BaseTask::STATE_FINISHED, BaseTask::FINISHED_SUCCESS));
    EXPECT_TRUE(fs::is_directory(receiveDir + "/doc.txt/inside"));
    EXPECT_EQ(readFile(receiveDir + "/doc.txt.trovanti"), bytes);
    EXPECT_EQ(readFile(receiveDir + "/ok.txt"), "fine");
    // Placing is local trouble: the sender is not asked for the bytes again.
    EXPECT_EQ(server.count("/f/0"), 1u);
}

TEST_F(ScriptedReceive, SelectionSkipsOtherFilesAndPresentFileIsKept)
{
    // Left complete by an earlier receive of this key: the sender's size and time.
    writeFile(receiveDir + "/have.txt", "12345");
    File::lastWriteTime(receiveDir + "/have.txt", 1500000000);
    script({{"have.txt", "abcde", 5}, {"a.jpg", "jpeg"}, {"b.txt", "text"}, {"report.pdf", "pdf"}},
           R"({"state":"complete"})");
    writeFile(receiveDir + "/report.pdf", "x");
    writeFile(receiveDir + "/report(1).pdf", "y");
    DownloadTask task(L"111111", std::vector<std::wstring>{L"have.txt", L"report.pdf"}, L".*\\.jpg");
    option.downloadPath = fromUtf8(receiveDir);
    EXPECT_EQ(run(task), EventList({kFinishedSuccess}));
    EXPECT_EQ(readFile(receiveDir + "/have.txt"), "12345");
    EXPECT_EQ(File::lastWriteTime(receiveDir + "/have.txt"), 1500000000);
    EXPECT_EQ(readFile(receiveDir + "/a.jpg"), "jpeg");
    EXPECT_FALSE(fs::exists(receiveDir + "/b.txt"));
    EXPECT_EQ(readFile(receiveDir + "/report(2).pdf"), "pdf");
    EXPECT_EQ(server.count("/f/0"), 0u);
    EXPECT_EQ(server.count("/f/2"), 0u);
    const auto sent = reports();
    ASSERT_GE(sent.size(), 2u);
    // The present file is asked for again to be compared (5 bytes, less than one piece: all of it);
    // this double answers that the receiver has it.
    EXPECT_EQ(sent[1]["file"][0]["size"].asUInt64(), 0u);
    EXPECT_EQ(sent[1]["file"][2]["size"].asUInt64(), 4u);
}

TEST_F(ScriptedReceive, SameSizedFileOfAnotherTimeIsNotTakenForTheNewOne)
{
    // An unrelated older file of the same length: keeping it would report the wrong bytes as received.
    writeFile(receiveDir + "/doc.txt", "12345");
    File::lastWriteTime(receiveDir + "/doc.txt", 1000);
    script({{"doc.txt", "abcde"}}, R"({"state":"complete"})");
    DownloadTask task(L"111111", fromUtf8(receiveDir));
    EXPECT_EQ(run(task), EventList({kFinishedSuccess}));
    EXPECT_EQ(readFile(receiveDir + "/doc.txt"), "12345");
    EXPECT_EQ(File::lastWriteTime(receiveDir + "/doc.txt"), 1000);
    EXPECT_EQ(readFile(receiveDir + "/doc(1).txt"), "abcde");
    EXPECT_EQ(server.count("/f/0"), 1u);
    const auto sent = reports();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[1]["file"][0]["size"].asUInt64(), 0u);
}

// The bytes still missing are weighed against the free space before any is written: a receive that
// cannot fit is refused at once, with the sender told; a partial file counts with what it holds.
TEST_F(ScriptedReceive, ReceiveThatCannotFitIsRefusedBeforeWriting)
{
    const std::string bytes = randomBytes(5000, 9);
    struct Case {
        const char* what;
        uint64_t free;
        size_t partial;  // bytes of an earlier attempt in the temporary file
        bool fits;
    };
    for (const Case c : {Case{"too small", 4999, 0, false}, Case{"partial makes it fit", 100, 4950, true},
                         Case{"no figure", 0, 0, true}}) {
        SCOPED_TRACE(c.what);
        server.clearRequests();
        recorder.clear();
        fs::remove_all(receiveDir);
        fs::create_directories(receiveDir);
        if (c.partial > 0) {
            writeFile(receiveDir + "/big.bin.trovanti", bytes.substr(0, c.partial));
            PartialSource::save(fromUtf8(receiveDir + "/big.bin.trovanti"), {"sender-1", bytes.size(), 1500000000});
        }
        // A partial this small is asked for again whole, to prove it is the start of the file.
        script({{"big.bin", bytes, 0}}, R"({"state":"complete"})");
        SmallDiskDownload task(c.free, fromUtf8(receiveDir));
        const EventList outcome = run(task);
        if (c.fits) {
            EXPECT_EQ(outcome, EventList({kFinishedSuccess}));
            EXPECT_EQ(readFile(receiveDir + "/big.bin"), bytes);
        } else {
            EXPECT_EQ(outcome, EventList({errorEvent(DownloadTask::ERROR_FILE_NO_DISK_SPACE), kFinishedError}));
            EXPECT_EQ(server.count("/f/0"), 0u);
            EXPECT_TRUE(listTree(receiveDir).empty());
            const auto sent = reports();
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_EQ(sent[0]["state"].asString(), "query");
            // The sender is told why the receive cannot go on.
            EXPECT_EQ(sent[1]["state"].asString(), "fail");
            EXPECT_EQ(sent[1]["reason"].asString(), "no_disk_space");
        }
    }
}

TEST(DownloadNames, SafeNameTable)
{
    TempDir temp;
    const std::wstring dir = fromUtf8(temp.path());
    writeFile(temp.file("plain"), "x");
    const struct {
        std::wstring name;
        bool safe;
    } cases[] = {
        {L"a.txt", true},     {L"dir/sub/a.txt", true}, {L"", false},      {L"/etc/passwd", false},
        {L"../a", false},     {L"a/../b", false},       {L"a/./b", false}, {L"a//b", false},
        {L"a\\..\\b", false}, {L"plain/x", false},      {L"dir/", false},  {std::wstring(300, L'n'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadTask::isSafeName(dir, c.name), c.safe) << toUtf8(c.name);
}

}  // namespace
