#include <signal.h>

#include <chrono>
#include <thread>

#include <boost/filesystem.hpp>

#include "CliTestUtil.h"

using namespace CliTest;
namespace fs = boost::filesystem;

namespace {

struct SourceFile {
    std::string relative;  // below the source folder and, for the sent names, below the receive folder
    std::string bytes;
};

struct ModeCase {
    const char* mode;
    bool receiverAfterUpload;  // the receiver starts only once the sender has ended
    const char* route;         // expected route of the receive, empty when either may win
};

// A source folder of files, a tree and an empty file, with times of their own.
class CliTree : public CliFixture {
protected:
    void SetUp() override
    {
        src = temp.file("src");
        files = {
            {"one.bin", randomBytes(2 * 1024 * 1024 + 3, 1)},
            {"two.txt", "hello two"},
            {"empty.dat", ""},
            {"Tree/a.txt", "tree a"},
            {"Tree/sub/b.bin", randomBytes(300 * 1024, 2)},
            {"Tree/sub/deeper/c.txt", "c"},
        };
        int i = 0;
        for (const auto& f : files) {
            const std::string path = src + "/" + f.relative;
            fs::create_directories(fs::path(path).parent_path());
            writeFile(path, f.bytes);
            Ostrel::File::lastWriteTime(path, 1500000000 + 977 * (++i));
        }
        fs::create_directories(src + "/Tree/hollow");
        fs::create_directories(src + "/Void");
    }

    std::string src;
    std::vector<SourceFile> files;
};

class CliSendReceive : public CliTree, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CliSendReceive, FilesAndFolderTreeArriveIntactWithTheirTimes)
{
    const ModeCase c = GetParam();
    const std::string recv = temp.file("recv");
    auto sender = process("send");
    sender->start(
        args(a, "send",
             {"--mode", c.mode, src + "/one.bin", src + "/two.txt", src + "/empty.dat", src + "/Tree", src + "/Void"}));
    const std::string key = sender->waitForKey(20000);
    ASSERT_EQ(key.size(), 6u) << sender->out() << sender->err();
    if (c.receiverAfterUpload) {
        ASSERT_EQ(sender->wait(30000), 0) << sender->err();
    }

    auto receiver = process("receive");
    receiver->start(args(b, "receive", {key, "-o", recv, "--json"}));
    ASSERT_EQ(receiver->wait(60000), 0) << receiver->err() << receiver->out();
    ASSERT_EQ(sender->wait(30000), 0) << sender->err() << sender->out();

    for (const auto& f : files) {
        const std::string path = recv + "/" + f.relative;
        ASSERT_TRUE(isFile(path)) << path;
        EXPECT_EQ(Ostrel::md5(readFile(path)), Ostrel::md5(f.bytes)) << path;
        EXPECT_EQ(Ostrel::File::lastWriteTime(path), Ostrel::File::lastWriteTime(src + "/" + f.relative)) << path;
    }
    for (fs::recursive_directory_iterator it(recv), end; it != end; ++it) {
        EXPECT_EQ(it->path().string().find(".trovanti"), std::string::npos) << it->path();
        EXPECT_NE(it->path().filename().string(), ".empty") << it->path();
    }
    // Empty folders, one sent by itself and one inside a tree, arrive as empty folders, and the
    // sender's own folders stay untouched.
    for (const std::string folder : {"/Void", "/Tree/hollow"}) {
        EXPECT_TRUE(fs::is_directory(recv + folder) && fs::is_empty(recv + folder)) << folder;
        EXPECT_TRUE(fs::is_empty(src + folder)) << folder;
    }

    const Json::Value done = findEvent(receiver->events(), "done");
    ASSERT_TRUE(done.isObject()) << receiver->out();
    EXPECT_EQ(done["files"].asUInt64(), files.size());
    EXPECT_EQ(done["files_done"].asUInt64(), files.size());
    uint64_t total = 0;
    for (const auto& f : files)
        total += f.bytes.size();
    EXPECT_EQ(done["total"].asUInt64(), total);
    EXPECT_EQ(done["moved"].asUInt64(), total);
    if (*c.route) {
        EXPECT_EQ(done["route"].asString(), c.route);
    }
    EXPECT_NE(sender->out().find("Sent 6 files"), std::string::npos) << sender->out();
}

INSTANTIATE_TEST_SUITE_P(Modes, CliSendReceive,
                         ::testing::Values(ModeCase{"direct", false, "direct"}, ModeCase{"upload", true, "relay"},
                                           ModeCase{"hybrid", false, ""}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.mode); });

// The other passive direction: the sender has no file server of its own (its only port is taken), so
// the service makes the receiver serve and the sender PUTs the files into it.
TEST_F(CliTree, SenderWithoutAServerPutsIntoTheReceiver)
{
    // Bound but not listening: the sender's server cannot take the port, and nothing answers on it.
    const TestSupport::RefusedPort blocker(a.port);

    const std::string recv = temp.file("recv");
    auto sender = process("send");
    sender->start(args(a, "send", {"--mode", "direct", src + "/one.bin", src + "/Tree"}));
    const std::string key = sender->waitForKey(20000);
    ASSERT_EQ(key.size(), 6u) << sender->out() << sender->err();
    auto receiver = process("receive");
    receiver->start(args(b, "receive", {key, "-o", recv, "--json"}));
    EXPECT_EQ(receiver->wait(60000), 0) << receiver->err() << receiver->out();
    EXPECT_EQ(sender->wait(30000), 0) << sender->err() << sender->out();

    // The fallback is the engine's business: no raw library message on the terminal.
    EXPECT_EQ(sender->err().find("MHD_start_daemon"), std::string::npos) << sender->err();
    for (const auto& f : files) {
        if (f.relative != "one.bin" && f.relative.rfind("Tree/", 0) != 0)
            continue;
        const std::string path = recv + "/" + f.relative;
        ASSERT_TRUE(isFile(path)) << path;
        EXPECT_EQ(Ostrel::md5(readFile(path)), Ostrel::md5(f.bytes)) << path;
        EXPECT_EQ(Ostrel::File::lastWriteTime(path), Ostrel::File::lastWriteTime(src + "/" + f.relative)) << path;
    }
    const Json::Value done = findEvent(receiver->events(), "done");
    ASSERT_TRUE(done.isObject()) << receiver->out();
    EXPECT_EQ(done["route"].asString(), "direct");
    EXPECT_EQ(done["files_done"].asUInt64(), 4u);
}

class CliResume : public CliFixture {};

// A receiver killed half way leaves its temporary file; the next receive of the same key continues
// from it and moves only the missing part.
TEST_F(CliResume, KilledReceiverResumesFromItsTemporaryFile)
{
    const size_t mib = 256;
    const uint64_t size = static_cast<uint64_t>(mib) << 20;
    const std::string big = temp.file("big.bin");
    writeRandomFile(big, mib, 7);
    const std::string recv = temp.file("recv");
    const std::string partial = recv + "/big.bin.trovanti";

    auto sender = process("send");
    sender->start(args(a, "send", {"--mode", "upload", "--quiet", big}));
    const std::string key = sender->waitForKey(20000);
    ASSERT_FALSE(key.empty()) << sender->err();
    ASSERT_EQ(sender->wait(60000), 0) << sender->err();

    auto first = process("receive1");
    first->start(args(b, "receive", {key, "-o", recv, "--json", "--limit-rate", "40M"}));
    ASSERT_TRUE(waitUntil([&] { return fileSize(partial) >= size * 4 / 10 || !first->running(); }, 30000));
    first->signal(SIGKILL);
    EXPECT_EQ(first->wait(5000), 128 + SIGKILL);
    const uint64_t kept = fileSize(partial);
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, size) << "the receiver was not throttled";
    EXPECT_FALSE(isFile(recv + "/big.bin"));

    auto second = process("receive2");
    second->start(args(b, "receive", {key, "-o", recv, "--json"}));
    ASSERT_EQ(second->wait(60000), 0) << second->err() << second->out();
    EXPECT_TRUE(sameContent(recv + "/big.bin", big));
    EXPECT_FALSE(isFile(partial));
    const auto events = second->events();
    const Json::Value start = findEvent(events, "file_start");
    ASSERT_TRUE(start.isObject()) << second->out();
    // The last piece held (64 KiB) is fetched again, to prove the partial is the start of this file.
    const uint64_t piece = 64 * 1024;
    EXPECT_GE(start["offset"].asUInt64(), kept - piece);
    const Json::Value done = findEvent(events, "done");
    ASSERT_TRUE(done.isObject()) << second->out();
    EXPECT_EQ(done["total"].asUInt64(), size);
    EXPECT_GE(done["resumed"].asUInt64(), kept - piece);
    EXPECT_LE(done["moved"].asUInt64(), size - kept + piece);
    EXPECT_EQ(done["moved"].asUInt64() + done["resumed"].asUInt64(), size);
}

// The file server gives up on a vanished peer after three seconds instead of thirty.
class CliQuickPairTimeout : public CliFixture {
protected:
    CliQuickPairTimeout() : CliFixture({"--pair-timeout", "3"}) {}
};

class CliSenderKilled : public CliQuickPairTimeout {};

TEST_F(CliSenderKilled, ReceiverFailsWithAReasonAndKeepsItsTemporaryFile)
{
    DirectPair run;
    ASSERT_NO_FATAL_FAILURE(startDirectPair(run, 64, 11, "8M", 8u << 20));
    auto& sender = run.sender;
    auto& receiver = run.receiver;
    const std::string& recv = run.folder;
    const std::string& partial = run.partial;
    sender->signal(SIGKILL);
    EXPECT_EQ(sender->wait(5000), 128 + SIGKILL);

    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(receiver->wait(40000), 1) << receiver->out();
    const auto took = std::chrono::steady_clock::now() - begin;
    // One round of the service's default thirty-second pair time-out alone would exceed this bound.
    EXPECT_LT(std::chrono::duration<double>(took).count(), 25.0);
    std::printf("receiver ended %.1f s after the sender was killed\n", std::chrono::duration<double>(took).count());
    const std::string err = receiver->err();
    EXPECT_NE(err.find("no route to peer"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(isFile(recv + "/big.bin"));
    EXPECT_TRUE(isFile(partial));
    EXPECT_GT(fileSize(partial), 0u);
}

}  // namespace

namespace {

// A direct receive with its process stopped (SIGSTOP) for longer than the sender's server keeps an
// idle connection: the sender's pass breaks off each time and it waits for the receiver to ask again.
class CliReceiverStalls : public CliFixture {};

TEST_F(CliReceiverStalls, StoppedReceiverStillGetsEveryByte)
{
    DirectPair run;
    ASSERT_NO_FATAL_FAILURE(startDirectPair(run, 40, 13, "4M", 0));
    auto& sender = run.sender;
    auto& receiver = run.receiver;
    for (uint64_t mark : {6u << 20, 16u << 20}) {
        ASSERT_TRUE(waitUntil([&] { return fileSize(run.partial) >= mark || !receiver->running(); }, 60000));
        ASSERT_TRUE(receiver->running()) << receiver->err();
        // Longer than the ten idle seconds after which the sender's server drops the connection.
        receiver->signal(SIGSTOP);
        std::this_thread::sleep_for(std::chrono::seconds(14));
        receiver->signal(SIGCONT);
    }
    ASSERT_EQ(receiver->wait(120000), 0) << receiver->err() << receiver->out();
    EXPECT_EQ(sender->wait(30000), 0) << sender->err() << sender->out();
    EXPECT_TRUE(sameContent(run.folder + "/big.bin", run.file));
    EXPECT_FALSE(isFile(run.partial));
}

class CliReceiverKilled : public CliQuickPairTimeout {};

TEST_F(CliReceiverKilled, DirectSenderFailsInBoundedTimeSayingWhy)
{
    DirectPair run;
    ASSERT_NO_FATAL_FAILURE(startDirectPair(run, 40, 17, "4M", 6u << 20));
    auto& sender = run.sender;
    auto& receiver = run.receiver;
    receiver->signal(SIGKILL);
    EXPECT_EQ(receiver->wait(5000), 128 + SIGKILL);

    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(sender->wait(90000), 1) << sender->out();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("sender ended %.1f s after the receiver was killed\n", took);
    // The server's idle time-out, the stall of the pass and one pair time-out, with room for load.
    EXPECT_LT(took, 75.0);
    const std::string err = sender->err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("the receiver stopped answering or gave up"), std::string::npos) << err;
}

}  // namespace
