#include "ostrel/DownloadTask.h"
#include "ostrel/FileUtil.h"
#include "ostrel/HashUtil.h"
#include "ostrel/PartialSource.h"
#include "ostrel/UploadTask.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/any.hpp>
#include <boost/filesystem.hpp>

#include "TransferTestUtil.h"
#include "support/ServiceProcess.h"
#include "support/TempDir.h"

// What a receive does to the folder it writes in, through the real service on loopback: files already
// there are never moved or truncated, a partial file is resumed only onto the file it came from, and
// the sender learns when the receiver could not store the bytes.

using namespace Ostrel;
using namespace TaskTest;
using TestSupport::ServiceProcess;
using TestSupport::TempDir;

namespace fs = boost::filesystem;

namespace {

// While it lives, threads started by this one cannot write where the file modes forbid it, even as
// root: CAP_DAC_OVERRIDE leaves the effective set (threads inherit it when they start).
class HonourFileModes {
public:
    HonourFileModes()
    {
        if (geteuid() != 0) {
            active_ = true;
            return;
        }
        syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        reduced_ = active_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~HonourFileModes()
    {
        if (reduced_)
            syscall(SYS_capset, &header_, saved_);
    }
    bool active() const { return active_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool active_ = false;
    bool reduced_ = false;
};

// One device of the test: its credentials, options and events, and where its first file stood.
struct Device {
    TransferOption option;
    AuthTokenValue token;
    EventRecorder recorder;
    // `transferred` of the first file at its first start event: where its bytes resumed.
    std::atomic<uint64_t> startedAt{UINT64_MAX};
    std::atomic<uint64_t> reached{0};

    void start(BaseTask& task)
    {
        startedAt = UINT64_MAX;
        reached = 0;
        recorder.clear();
        useTestApiKey();
        task.setAuthTokenValue(&token);
        task.setOptionValues(&option);
        task.setCallback([this](int state, int detail, const void* data) {
            recorder.add(state, detail);
            if (state != TransferTask::STATE_TRANSFERRING || !data)
                return;
            const uint64_t at = static_cast<const TransferTask::FileState*>(data)->transferredNow();
            if (detail == TransferTask::TRANSFERRING_START_NEW_FILE || detail == TransferTask::TRANSFERRING_RESUME) {
                uint64_t none = UINT64_MAX;
                startedAt.compare_exchange_strong(none, at);
            }
            if (at > reached)
                reached = at;
        });
        task.start();
    }
    bool waitUntilReached(uint64_t bytes, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (reached >= bytes)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

class ReceiveIntegrity : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useFreePeerPort(); }

    void SetUp() override
    {
        for (Device* d : {&sender, &otherSender, &receiver}) {
            d->option.api = service.apiUrl();
            d->option.push = service.pushUrl();
        }
        receiveDir = temp.file("recv");
        fs::create_directories(receiveDir);
        fs::create_directories(temp.file("src"));
        receiver.option.downloadPath = fromUtf8(receiveDir);
    }

    void TearDown() override
    {
        // Folders a test made read-only must be removable again.
        for (fs::recursive_directory_iterator it(temp.path()), end; it != end; ++it)
            if (fs::is_directory(it->path()))
                ::chmod(it->path().c_str(), 0755);
        ::chmod(receiveDir.c_str(), 0755);
    }

    std::string source(const std::string& name, const std::string& bytes, int32_t time)
    {
        const std::string path = temp.file("src/" + name);
        fs::create_directories(fs::path(path).parent_path());
        writeFile(path, bytes);
        File::lastWriteTime(path, time);
        return path;
    }

    // Starts a send; its key once its first report (with the files' times) is on its way to the service.
    std::wstring send(Device& device, UploadTask& task)
    {
        device.start(task);
        if (!device.recorder.waitFor(TransferTask::PREPARING_UPDATED_KEY, 10000) ||
            !device.recorder.waitFor(TransferTask::PREPARING_REQUEST_MODE, 10000))
            return std::wstring();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return boost::any_cast<std::wstring>(task.getValue(TransferTask::VALUE_KEY));
    }

    // A direct receive of `key` to its end, then the end of the send.
    void receiveWhole(const std::wstring& key, UploadTask& upload)
    {
        DownloadTask download(key, receiver.option.downloadPath);
        receiver.start(download);
        download.wait();
        upload.wait();
    }

    // The receive folder made anew, empty.
    void emptyReceiveDir()
    {
        fs::remove_all(receiveDir);
        fs::create_directories(receiveDir);
    }

    // A direct receive of `key` stopped by the receiver once `bytes` arrived: the partial it leaves.
    void pauseAfter(const std::wstring& key, uint64_t bytes)
    {
        DownloadTask download(key, receiver.option.downloadPath);
        receiver.start(download);
        EXPECT_TRUE(receiver.waitUntilReached(bytes, 20000));
        download.cancel();
        download.wait();
    }

    ServiceProcess service;
    TempDir temp;
    Device sender;
    Device otherSender;
    Device receiver;
    std::string receiveDir;
};

// A receive that fails or is cancelled leaves an existing file exactly as it was (bytes and time),
// and nothing in the folder but its own partial.
TEST_F(ReceiveIntegrity, ExistingFileIsUntouchedByAFailedReceive)
{
    const std::string keep = "keep these bytes";
    const int32_t keepTime = 1600000000;
    struct Case {
        const char* what;
        bool sameFile;    // the sender offers the very file the folder holds
        bool readOnly;    // the receive folder may not be written
        bool senderGoes;  // the sender stops while the receiver fetches
    };
    for (const Case c : {Case{"sender gone before the receive", true, false, false},
                         Case{"sender cancelled during the receive", false, false, true},
                         Case{"read-only folder", false, true, false}}) {
        SCOPED_TRACE(c.what);
        emptyReceiveDir();
        writeFile(receiveDir + "/keepme.txt", keep);
        File::lastWriteTime(receiveDir + "/keepme.txt", keepTime);
        const std::string offered = c.sameFile ? keep : randomBytes(1536 * 1024, 11);
        const std::string path = source("keepme.txt", offered, c.sameFile ? keepTime : keepTime + 50);

        UploadTask upload({fromUtf8(path)}, TransferTask::MODE_DIRECT);
        upload.setTransferSpeedLimit(512 * 1024);
        const std::wstring key = send(sender, upload);
        ASSERT_FALSE(key.empty());
        if (c.sameFile) {
            upload.cancel();
            upload.wait();
        }
        std::unique_ptr<HonourFileModes> modes;
        if (c.readOnly) {
            modes.reset(new HonourFileModes());
            if (!modes->active())
                GTEST_SKIP() << "cannot drop CAP_DAC_OVERRIDE here";
            ::chmod(receiveDir.c_str(), 0555);
        }
        DownloadTask download(key, receiver.option.downloadPath);
        // A sender gone mid-file is not waited for the usual ten seconds.
        download.setChannelRetryTime(500);
        receiver.start(download);
        if (c.senderGoes) {
            EXPECT_TRUE(receiver.waitUntilReached(200 * 1024, 20000));
            upload.cancel();
        }
        download.wait();
        upload.wait();
        modes.reset();
        ::chmod(receiveDir.c_str(), 0755);

        EXPECT_FALSE(receiver.recorder.has(BaseTask::STATE_FINISHED, BaseTask::FINISHED_SUCCESS));
        EXPECT_EQ(readFile(receiveDir + "/keepme.txt"), keep);
        EXPECT_EQ(File::lastWriteTime(receiveDir + "/keepme.txt"), keepTime);
        std::vector<std::string> expected = {"keepme.txt"};
        if (c.senderGoes)
            expected = {"keepme(1).txt.trovanti", "keepme(1).txt.trovanti.source", "keepme.txt"};
        EXPECT_EQ(listTree(receiveDir), expected);
        if (c.readOnly) {
            EXPECT_TRUE(receiver.recorder.has(BaseTask::STATE_ERROR, DownloadTask::ERROR_FILE_NO_PERMISSION));
            EXPECT_TRUE(sender.recorder.has(BaseTask::STATE_ERROR, TransferTask::ERROR_PEER_NO_PERMISSION));
            EXPECT_TRUE(sender.recorder.has(BaseTask::STATE_FINISHED, BaseTask::FINISHED_ERROR));
        }
    }
}

// The receiver stops half way and asks again with the same key: the sender has kept waiting, the
// receive continues from the partial file (after fetching its last piece again) and ends bit-exact.
TEST_F(ReceiveIntegrity, PausedDirectReceiveResumesWhereItStopped)
{
    const std::string bytes = randomBytes(2 * 1024 * 1024 + 77, 21);
    UploadTask upload({fromUtf8(source("big.bin", bytes, 1600000100))}, TransferTask::MODE_DIRECT);
    upload.setTransferSpeedLimit(768 * 1024);
    const std::wstring key = send(sender, upload);
    ASSERT_FALSE(key.empty());

    pauseAfter(key, 400 * 1024);
    const std::string partial = receiveDir + "/big.bin.trovanti";
    ASSERT_TRUE(isFile(partial));
    const uint64_t held = File::size(partial);
    ASSERT_GE(held, 400u * 1024);
    ASSERT_LT(held, bytes.size());
    EXPECT_EQ(readFile(partial), bytes.substr(0, held));
    EXPECT_TRUE(isFile(partial + ".source"));
    EXPECT_FALSE(fs::exists(receiveDir + "/big.bin"));

    // Paused for a moment; the sender does not give up.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(sender.recorder.outcome().empty());

    DownloadTask again(key, receiver.option.downloadPath);
    receiver.start(again);
    again.wait();
    upload.wait();
    EXPECT_EQ(receiver.recorder.outcome(), EventList({kFinishedSuccess}));
    EXPECT_EQ(sender.recorder.outcome(), EventList({kFinishedSuccess}));
    EXPECT_EQ(md5(readFile(receiveDir + "/big.bin")), md5(bytes));
    // Resumed at the start of the last piece held, not from the beginning.
    EXPECT_GE(receiver.startedAt.load(), held - 64 * 1024);
    EXPECT_LE(receiver.startedAt.load(), held);
    EXPECT_EQ(listTree(receiveDir), std::vector<std::string>({"big.bin"}));
}

// A partial file is never continued with the bytes of another file of the same name and size: the
// other file gets a partial of its own, or (same recorded source, different bytes) the last piece
// held gives the difference away and the partial starts over. Either way the result is bit-exact.
TEST_F(ReceiveIntegrity, PartialOfAnotherSourceIsNotContinued)
{
    const std::string first = randomBytes(1024 * 1024, 31);
    const int32_t firstTime = 1600000200;
    struct Case {
        const char* what;
        bool otherDevice;
        int32_t time;
        const char* resultName;
    };
    for (const Case c : {Case{"another device", true, firstTime, "big(1).bin"},
                         Case{"same device, changed since", false, firstTime + 10, "big(1).bin"},
                         Case{"same device, size and time, other bytes", false, firstTime, "big.bin"}}) {
        SCOPED_TRACE(c.what);
        emptyReceiveDir();
        {
            UploadTask upload({fromUtf8(source("a/big.bin", first, firstTime))}, TransferTask::MODE_DIRECT);
            upload.setTransferSpeedLimit(512 * 1024);
            const std::wstring key = send(sender, upload);
            ASSERT_FALSE(key.empty());
            pauseAfter(key, 256 * 1024);
            upload.cancel();
            upload.wait();
        }
        const std::string partial = receiveDir + "/big.bin.trovanti";
        ASSERT_TRUE(isFile(partial));
        const std::string held = readFile(partial);
        ASSERT_GT(held.size(), 0u);

        // Same name and size, other bytes; the first piece even agrees with the first file's.
        std::string second = randomBytes(first.size(), 32);
        second.replace(0, 4096, first.substr(0, 4096));
        Device& from = c.otherDevice ? otherSender : sender;
        UploadTask upload({fromUtf8(source("b/big.bin", second, c.time))}, TransferTask::MODE_DIRECT);
        const std::wstring key = send(from, upload);
        ASSERT_FALSE(key.empty());
        receiveWhole(key, upload);
        EXPECT_EQ(receiver.recorder.outcome(), EventList({kFinishedSuccess}));
        EXPECT_EQ(from.recorder.outcome(), EventList({kFinishedSuccess}));
        EXPECT_EQ(md5(readFile(receiveDir + "/" + c.resultName)), md5(second));
        if (std::string(c.resultName) != "big.bin") {
            // The other partial is left for its own source to resume.
            EXPECT_EQ(readFile(partial), held);
            EXPECT_FALSE(fs::exists(receiveDir + "/big.bin"));
        } else {
            EXPECT_FALSE(fs::exists(partial));
        }
    }
}

// A file at the destination with the name, size and time of the one offered is kept as it is; it is
// taken for the one offered only when its last piece matches, else the offered one arrives beside it.
TEST_F(ReceiveIntegrity, FileThatOnlyLooksPresentIsNotTakenForTheOneOffered)
{
    const std::string here = randomBytes(300 * 1024, 51);
    std::string other = randomBytes(here.size(), 52);
    other.replace(0, 1024, here.substr(0, 1024));
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "the same file" : "another file");
        emptyReceiveDir();
        writeFile(receiveDir + "/doc.bin", here);
        File::lastWriteTime(receiveDir + "/doc.bin", 1600000400);
        UploadTask upload({fromUtf8(source("doc.bin", same ? here : other, 1600000400))}, TransferTask::MODE_DIRECT);
        const std::wstring key = send(sender, upload);
        ASSERT_FALSE(key.empty());
        receiveWhole(key, upload);
        EXPECT_EQ(receiver.recorder.outcome(), EventList({kFinishedSuccess}));
        EXPECT_EQ(sender.recorder.outcome(), EventList({kFinishedSuccess}));
        EXPECT_EQ(md5(readFile(receiveDir + "/doc.bin")), md5(here));
        EXPECT_EQ(File::lastWriteTime(receiveDir + "/doc.bin"), 1600000400);
        if (same) {
            EXPECT_EQ(listTree(receiveDir), std::vector<std::string>({"doc.bin"}));
        } else {
            EXPECT_EQ(listTree(receiveDir), std::vector<std::string>({"doc(1).bin", "doc.bin"}));
            EXPECT_EQ(md5(readFile(receiveDir + "/doc(1).bin")), md5(other));
        }
    }
}

// The receiver loses the right to write half way: it says why, and the sender, whose bytes all went
// out, does not report success but the receiver's reason.
TEST_F(ReceiveIntegrity, SenderFailsWithTheReasonWhenTheReceiverCannotWrite)
{
    for (Device* d : {&sender, &receiver})
        d->option.parallel = false;
    source("big.bin", randomBytes(1024 * 1024, 41), 1600000300);
    source("late/late.txt", "thirteen byte", 1600000301);
    fs::create_directories(receiveDir + "/late");
    HonourFileModes modes;
    if (!modes.active())
        GTEST_SKIP() << "cannot drop CAP_DAC_OVERRIDE here";
    UploadTask upload({fromUtf8(temp.file("src/big.bin")), fromUtf8(temp.file("src/late"))}, TransferTask::MODE_DIRECT);
    upload.setTransferSpeedLimit(512 * 1024);
    const std::wstring key = send(sender, upload);
    ASSERT_FALSE(key.empty());
    DownloadTask download(key, receiver.option.downloadPath);
    receiver.start(download);
    ASSERT_TRUE(receiver.waitUntilReached(128 * 1024, 20000));
    ::chmod((receiveDir + "/late").c_str(), 0555);
    download.wait();
    upload.wait();

    EXPECT_TRUE(receiver.recorder.has(BaseTask::STATE_ERROR, DownloadTask::ERROR_FILE_NO_PERMISSION));
    EXPECT_TRUE(receiver.recorder.has(BaseTask::STATE_FINISHED, BaseTask::FINISHED_ERROR));
    EXPECT_TRUE(sender.recorder.has(BaseTask::STATE_ERROR, TransferTask::ERROR_FILE_BY_PEER));
    EXPECT_TRUE(sender.recorder.has(BaseTask::STATE_ERROR, TransferTask::ERROR_PEER_NO_PERMISSION));
    EXPECT_TRUE(sender.recorder.has(BaseTask::STATE_FINISHED, BaseTask::FINISHED_ERROR));
    EXPECT_FALSE(sender.recorder.has(BaseTask::STATE_FINISHED, BaseTask::FINISHED_SUCCESS));
    EXPECT_FALSE(fs::exists(receiveDir + "/late/late.txt"));
}

// The receive folder becomes read-only while a file's bytes arrive: every byte is in the temporary
// file, but it cannot take its name. That is the receiver's failure, and the sender hears why.
TEST_F(ReceiveIntegrity, SenderFailsWhenTheReceiverCannotPutTheFileInPlace)
{
    const std::string bytes = randomBytes(512 * 1024, 43);
    source("only.bin", bytes, 1600000302);
    HonourFileModes modes;
    if (!modes.active())
        GTEST_SKIP() << "cannot drop CAP_DAC_OVERRIDE here";
    UploadTask upload({fromUtf8(temp.file("src/only.bin"))}, TransferTask::MODE_DIRECT);
    upload.setTransferSpeedLimit(512 * 1024);
    const std::wstring key = send(sender, upload);
    ASSERT_FALSE(key.empty());
    DownloadTask download(key, receiver.option.downloadPath);
    receiver.start(download);
    ASSERT_TRUE(receiver.waitUntilReached(128 * 1024, 20000));
    ::chmod(receiveDir.c_str(), 0555);
    download.wait();
    upload.wait();

    EXPECT_EQ(readFile(receiveDir + "/only.bin.trovanti"), bytes);
    EXPECT_FALSE(fs::exists(receiveDir + "/only.bin"));
    EXPECT_TRUE(receiver.recorder.has(BaseTask::STATE_ERROR, DownloadTask::ERROR_FILE_MOVE_FAILED));
    EXPECT_TRUE(receiver.recorder.has(BaseTask::STATE_ERROR, DownloadTask::ERROR_FILE_NO_PERMISSION));
    EXPECT_TRUE(receiver.recorder.has(BaseTask::STATE_FINISHED, BaseTask::FINISHED_ERROR));
    EXPECT_TRUE(sender.recorder.has(BaseTask::STATE_ERROR, TransferTask::ERROR_PEER_NO_PERMISSION));
    EXPECT_TRUE(sender.recorder.has(BaseTask::STATE_FINISHED, BaseTask::FINISHED_ERROR));
    EXPECT_FALSE(sender.recorder.has(BaseTask::STATE_FINISHED, BaseTask::FINISHED_SUCCESS));
}

// A receive that fails or is cancelled takes away the folders it made and left empty: those of
// received empty folders and those on the way to them. A folder that was there before, or that holds
// anything (its kept partial, a file put there meanwhile), stays.
TEST_F(ReceiveIntegrity, FoldersAFailedReceiveMadeAndLeftEmptyAreRemoved)
{
    fs::create_directories(temp.file("src/Album/a/empty"));
    fs::create_directories(temp.file("src/Album/b/deep"));
    source("Album/z/big.bin", randomBytes(1024 * 1024, 61), 1600000500);
    const std::vector<std::string> partial = {"Album/z", "Album/z/big.bin.trovanti", "Album/z/big.bin.trovanti.source"};
    struct Case {
        const char* what;
        std::vector<std::string> before;  // folders in the receive folder beforehand
        bool putFile;                     // a file appears meanwhile in a folder the receive made
        bool senderStops;                 // the sender rather than the receiver ends it
        std::vector<std::string> kept;    // besides "Album" and the partial
    };
    for (const Case& c : {Case{"receiver pauses", {}, false, false, {}}, Case{"sender stops", {}, false, true, {}},
                          Case{"empty folders there before",
                               {"Album/a/empty", "Album/b"},
                               false,
                               false,
                               {"Album/a", "Album/a/empty", "Album/b"}},
                          Case{"a file put in a made folder",
                               {},
                               true,
                               false,
                               {"Album/a", "Album/a/empty", "Album/a/empty/note.txt"}}}) {
        SCOPED_TRACE(c.what);
        emptyReceiveDir();
        for (const std::string& folder : c.before)
            fs::create_directories(receiveDir + "/" + folder);
        UploadTask upload({fromUtf8(temp.file("src/Album"))}, TransferTask::MODE_DIRECT);
        upload.setTransferSpeedLimit(512 * 1024);
        const std::wstring key = send(sender, upload);
        ASSERT_FALSE(key.empty());
        DownloadTask download(key, receiver.option.downloadPath);
        download.setChannelRetryTime(500);
        receiver.start(download);
        // The empty folders (listed first) are in place, and the big file is on its way.
        ASSERT_TRUE(receiver.waitUntilReached(128 * 1024, 20000));
        for (int waited = 0; waited < 10000 && !fs::is_directory(receiveDir + "/Album/b/deep"); waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(fs::is_directory(receiveDir + "/Album/a/empty"));
        ASSERT_TRUE(fs::is_directory(receiveDir + "/Album/b/deep"));
        if (c.putFile)
            writeFile(receiveDir + "/Album/a/empty/note.txt", "mine");
        (c.senderStops ? static_cast<BaseTask&>(upload) : static_cast<BaseTask&>(download)).cancel();
        download.wait();
        upload.cancel();
        upload.wait();

        EXPECT_FALSE(receiver.recorder.has(BaseTask::STATE_FINISHED, BaseTask::FINISHED_SUCCESS));
        std::vector<std::string> expected = c.kept;
        expected.push_back("Album");
        expected.insert(expected.end(), partial.begin(), partial.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listTree(receiveDir), expected);
    }

    // A receive folder the receive had to make goes too when nothing was received into it.
    const std::string fresh = receiveDir + "/new/inbox";
    emptyReceiveDir();
    DownloadTask unknown(L"000000", fromUtf8(fresh));
    receiver.option.downloadPath = fromUtf8(fresh);
    receiver.start(unknown);
    unknown.wait();
    EXPECT_TRUE(receiver.recorder.has(BaseTask::STATE_ERROR, DownloadTask::ERROR_NO_EXIST_KEY));
    EXPECT_EQ(listTree(receiveDir), std::vector<std::string>());
}

TEST(PartialSource, RecordsAndComparesTheIdentity)
{
    TempDir temp;
    const std::wstring partial = fromUtf8(temp.file("f.bin.trovanti"));
    const PartialSource::Identity identity{"device-1", 1234, 1600000000};
    EXPECT_FALSE(PartialSource::matches(partial, identity));
    ASSERT_TRUE(PartialSource::save(partial, identity));
    EXPECT_TRUE(PartialSource::matches(partial, identity));
    // A time the service does not know yet leaves the proof to the partial's last piece.
    EXPECT_TRUE(PartialSource::matches(partial, PartialSource::Identity{"device-1", 1234, 0}));
    EXPECT_FALSE(PartialSource::matches(partial, PartialSource::Identity{"device-2", 1234, 0}));
    for (const PartialSource::Identity& other :
         {PartialSource::Identity{"device-2", 1234, 1600000000}, PartialSource::Identity{"device-1", 1235, 1600000000},
          PartialSource::Identity{"device-1", 1234, 1600000001}})
        EXPECT_FALSE(PartialSource::matches(partial, other)) << other.device << " " << other.size << " " << other.time;
    // A long name still gets a record within the 255-byte limit.
    const std::wstring longPartial = fromUtf8(temp.file(std::string(246, 'n') + ".trovanti"));
    EXPECT_LE(toUtf8(PartialSource::pathFor(longPartial)).size() - temp.path().size() - 1, 255u);
    ASSERT_TRUE(PartialSource::save(longPartial, identity));
    EXPECT_TRUE(PartialSource::matches(longPartial, identity));
    PartialSource::remove(partial);
    EXPECT_FALSE(PartialSource::matches(partial, identity));
}

}  // namespace
