/*
 * Runs an upload task and a download task end to end against the fixture's ServiceProcess, and
 * checks that the receiver gets the sender's file tree with the same bytes, modification times and
 * empty folders. SetUp writes the source tree under a temp folder and points both devices at the
 * service URLs. sendAndReceive starts the upload, waits for it to publish a key, then starts a
 * download with that key and waits on both tasks. Other tests check the error outcome for an
 * unknown key and for an empty download path. A last test checks the names an upload lists for
 * folders, duplicate names and empty folders, without any service.
 */
#include "ostrel/DownloadTask.h"
#include "ostrel/FileUtil.h"
#include "ostrel/HashUtil.h"
#include "ostrel/UploadTask.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>
#include <boost/filesystem.hpp>

#include "TransferTestUtil.h"
#include "support/ServiceProcess.h"
#include "support/TempDir.h"

using namespace Ostrel;
using namespace TaskTest;
using TestSupport::ServiceProcess;
using TestSupport::TempDir;

namespace fs = boost::filesystem;

namespace {

// One device of the test: its own credential record, options and event log.
struct Device {
    TransferOption option;
    AuthTokenValue token;
    EventRecorder recorder;

    void start(BaseTask& task)
    {
        useTestApiKey();
        task.setAuthTokenValue(&token);
        task.setOptionValues(&option);
        // The recorder is attached before start() so that events raised as soon as the task starts
        // are recorded.
        recorder.attach(task);
        task.start();
    }
};

// `relative` and `received` differ only when a name collides; for example, other/two.txt is
// expected to arrive as two-1.txt.
struct SourceFile {
    std::string relative;  // below the source folder
    std::string received;  // below the receive folder
    std::string bytes;
};

class UploadDownload : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useFreePeerPort(); }

    void SetUp() override
    {
        for (Device* d : {&sender, &receiver}) {
            d->option.api = service.apiUrl();
            d->option.push = service.pushUrl();
        }
        receiveDir = temp.file("recv");
        receiver.option.downloadPath = fromUtf8(receiveDir);
        const std::string src = temp.file("src");
        // two.txt and other/two.txt are sent as separate sources with the same file name, so the
        // second one is renamed. The random files have different seeds and sizes; the larger one
        // is 1048593 bytes, just over 1 MiB.
        files = {
            {"one.bin", "one.bin", randomBytes(300 * 1024, 1)},
            {"two.txt", "two.txt", "hello two"},
            {"other/two.txt", "two-1.txt", "another two"},
            {"Tree/a.txt", "Tree/a.txt", "tree a"},
            {"Tree/sub/b.bin", "Tree/sub/b.bin", randomBytes(1024 * 1024 + 17, 2)},
        };
        int i = 0;
        for (const auto& f : files) {
            const std::string path = src + "/" + f.relative;
            fs::create_directories(fs::path(path).parent_path());
            writeFile(path, f.bytes);
            // `++i` starts at 1, so the files get times 1600001000, 1600002000 and so on. Because
            // each time is distinct, a time copied onto the wrong file fails expectReceived.
            File::lastWriteTime(path, 1600000000 + 1000 * (++i));
        }
        fs::create_directories(src + "/Void");
        fs::create_directories(src + "/Tree/sub/hollow");
        // Tree/ is given with a trailing slash, yet its files are still expected below "Tree/" on
        // the receiving side. Void is an empty folder sent on its own.
        sources = {fromUtf8(src + "/one.bin"), fromUtf8(src + "/two.txt"), fromUtf8(src + "/other/two.txt"),
                   fromUtf8(src + "/Tree/"), fromUtf8(src + "/Void")};
    }

    std::wstring waitForKey(UploadTask& task)
    {
        // On timeout this returns an empty key, so the caller's ASSERT_FALSE fails cleanly instead
        // of any_cast throwing on an absent value.
        if (!sender.recorder.waitFor(TransferTask::PREPARING_UPDATED_KEY, 10000))
            return std::wstring();
        return boost::any_cast<std::wstring>(task.getValue(TransferTask::VALUE_KEY));
    }

    void expectReceived()
    {
        const std::string src = temp.file("src");
        for (const auto& f : files) {
            const std::string path = receiveDir + "/" + f.received;
            ASSERT_TRUE(isFile(path)) << path;
            EXPECT_EQ(md5(readFile(path)), md5(f.bytes)) << path;
            EXPECT_EQ(File::lastWriteTime(path), File::lastWriteTime(src + "/" + f.relative)) << path;
        }
        // Empty folders, the one sent and one deeper in the tree, arrive as empty folders: no ".empty"
        // file is written on either side.
        for (const std::string folder : {"/Void", "/Tree/sub/hollow"}) {
            EXPECT_TRUE(fs::is_directory(receiveDir + folder)) << folder;
            // is_directory is checked first because fs::is_empty throws when the path does not
            // exist; that would abort the loop instead of reporting the folder.
            EXPECT_TRUE(fs::is_directory(receiveDir + folder) && fs::is_empty(receiveDir + folder)) << folder;
            EXPECT_TRUE(fs::is_empty(src + folder)) << folder;
        }
        // Any path in the receive tree that contains ".trovanti" fails the test.
        for (fs::recursive_directory_iterator it(receiveDir), end; it != end; ++it)
            EXPECT_EQ(it->path().string().find(".trovanti"), std::string::npos) << it->path();
    }

    // When receiverAfterUpload is true, the upload must finish successfully before the download
    // starts. Otherwise both tasks run at the same time, and upload.wait() comes after
    // download.wait().
    void sendAndReceive(TransferTask::Mode mode, bool receiverAfterUpload)
    {
        UploadTask upload(sources, mode);
        sender.start(upload);
        const std::wstring key = waitForKey(upload);
        ASSERT_FALSE(key.empty());
        if (receiverAfterUpload) {
            upload.wait();
            ASSERT_EQ(sender.recorder.outcome(), kSuccess);
        }
        DownloadTask download(key, receiver.option.downloadPath);
        receiver.start(download);
        download.wait();
        upload.wait();
        EXPECT_EQ(receiver.recorder.outcome(), kSuccess);
        EXPECT_EQ(sender.recorder.outcome(), kSuccess);
        EXPECT_TRUE(download.IsTransferComplete());
        EXPECT_EQ(boost::any_cast<TransferTask::Mode>(download.getValue(TransferTask::VALUE_MODE)), mode);
        EXPECT_TRUE(receiver.recorder.has(TransferTask::STATE_TRANSFERRING, TransferTask::TRANSFERRING_START_NEW_FILE));
        EXPECT_TRUE(receiver.recorder.has(TransferTask::STATE_TRANSFERRING, TransferTask::TRANSFERRING_END_FILE));
        EXPECT_TRUE(receiver.recorder.has(TransferTask::STATE_PREPARING, TransferTask::PREPARING_UPDATED_FILE_LIST));
        expectReceived();
    }

    ServiceProcess service;
    TempDir temp;
    Device sender;
    Device receiver;
    std::string receiveDir;
    std::vector<SourceFile> files;
    std::vector<std::wstring> sources;
};

TEST_F(UploadDownload, DirectSendAndReceive) { sendAndReceive(TransferTask::MODE_DIRECT, false); }

TEST_F(UploadDownload, DirectSingleConnection)
{
    // Both sides turn parallel transfer off, so the same tree goes over one connection.
    sender.option.parallel = false;
    receiver.option.parallel = false;
    sendAndReceive(TransferTask::MODE_DIRECT, false);
}

TEST_F(UploadDownload, RelayReceiverJoinsAfterUpload) { sendAndReceive(TransferTask::MODE_UPLOAD, true); }

TEST_F(UploadDownload, HybridSendAndReceive) { sendAndReceive(TransferTask::MODE_HYBRID, false); }

TEST_F(UploadDownload, UnknownKeyAndMissingFolder)
{
    {
        // The service never issued "999999", so the only expected events are the missing-key error
        // and then an error finish.
        DownloadTask download(L"999999", receiver.option.downloadPath);
        receiver.start(download);
        download.wait();
        const EventList expected = {errorEvent(Ostrel::DownloadTask::ERROR_NO_EXIST_KEY), kFinishedError};
        EXPECT_EQ(receiver.recorder.outcome(), expected);
    }
    {
        // This device has an empty download path. The expected list holds only the
        // no-download-path error, so the unknown key is never reported.
        Device other;
        other.option.api = service.apiUrl();
        other.option.downloadPath = L"";
        DownloadTask download(L"999999", L"");
        other.start(download);
        download.wait();
        const EventList expected = {errorEvent(Ostrel::DownloadTask::ERROR_FILE_NO_DOWNLOAD_PATH), kFinishedError};
        EXPECT_EQ(other.recorder.outcome(), expected);
    }
}

// Only the record list that UploadTask builds is checked here; the task is never started.
TEST(UploadFileList, FolderNamesDuplicatesAndEmptyFolder)
{
    TempDir temp;
    fs::create_directories(temp.file("Photos/2017"));
    writeFile(temp.file("Photos/2017/b.jpg"), "b");
    writeFile(temp.file("Photos/2017/a.jpg"), "a");
    writeFile(temp.file("Photos/.hidden"), "h");
    writeFile(temp.file("a.txt"), "x");
    fs::create_directories(temp.file("x"));
    writeFile(temp.file("x/a.txt"), "y");
    fs::create_directories(temp.file("y"));
    writeFile(temp.file("y/a.txt"), "z");
    fs::create_directories(temp.file("Empty"));
    fs::create_directories(temp.file("Photos/2018"));
    // The Photos folder is given both with and without a trailing slash, and both forms must give
    // the same names.
    for (const std::string& photos : {temp.file("Photos"), temp.file("Photos/")}) {
        UploadTask task({fromUtf8(photos), fromUtf8(temp.file("a.txt")), fromUtf8(temp.file("x/a.txt")),
                         fromUtf8(temp.file("y/a.txt")), fromUtf8(temp.file("Empty"))},
                        TransferTask::MODE_DIRECT);
        task.setUploadFileList(std::vector<std::wstring>{fromUtf8(photos), fromUtf8(temp.file("a.txt")),
                                                         fromUtf8(temp.file("x/a.txt")), fromUtf8(temp.file("y/a.txt")),
                                                         fromUtf8(temp.file("Empty"))});
        task.removeDuplicatedName();
        std::vector<std::wstring> names;
        for (const auto* r : task.records())
            names.push_back(r->name);
        // The hidden file is kept, and files within a folder come out sorted (a.jpg before b.jpg,
        // though b was written first). Each empty folder gets a ".empty" record. The three a.txt
        // sources become a.txt, a-1.txt and a-2.txt, in source order.
        const std::vector<std::wstring> expected = {
            L"Photos/.hidden", L"Photos/2017/a.jpg", L"Photos/2017/b.jpg", L"Photos/2018/.empty",
            L"a.txt",          L"a-1.txt",           L"a-2.txt",           L"Empty/.empty"};
        EXPECT_EQ(names, expected) << photos;
        // Announced, not written: the sender's folders stay as they were.
        EXPECT_TRUE(fs::is_empty(temp.file("Empty")));
        EXPECT_TRUE(fs::is_empty(temp.file("Photos/2018")));
        // Indices 3 and 7 are the two ".empty" records; each must have a stream and a size of 0.
        for (size_t i : {size_t(3), size_t(7)}) {
            EXPECT_TRUE(task.records()[i]->stream) << i;
            EXPECT_EQ(task.records()[i]->size, 0u) << i;
        }
    }
}

}  // namespace
