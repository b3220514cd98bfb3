/*
 * Drives FileCallback's reader and writer callbacks by hand against a channel that does nothing
 * itself, checking offsets, size bounds, truncation, reopening after a finish event, and
 * throttling. Each callback is bound to a channel and a transfer name. A progress call with
 * EVENT_FINISH for that name closes the file the callback holds open, which openFileCount shows.
 * Byte content comes from pattern, and files are compared whole through readFile.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ChannelTestUtil.h"
#include "ostrel/FileCallback.h"
#include "ostrel/MultiTransfer.h"
#include "ostrel/StringUtil.h"
#include "support/TempDir.h"

using namespace Ostrel;
using namespace ChannelTest;

namespace {

// A channel that only queues, so the file callbacks can be driven by hand.
class QueueChannel : public MultiTransfer {
public:
    // Returning true without doing any work means nothing moves on its own; the tests call the
    // callbacks and progress themselves.
    bool action(unsigned long) override { return true; }
};

}  // namespace

TEST(FileCallback, WriterAtZeroTruncatesAndAtOffsetKeepsHead)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("f");
    const std::string old = pattern(5000, 7);
    QueueChannel channel;

    writeFile(path, old);
    {
        auto write = FileCallback::makeWriter(channel, "u1", fromUtf8(path), 5000);
        // A writer whose first write is at offset 0 truncates the old 5000 bytes, so only the 3
        // written remain.
        EXPECT_EQ(write("abc", 0, 3), 3);
    }
    EXPECT_TRUE(readFile(path) == "abc");

    writeFile(path, old);
    const std::string fresh = pattern(4000, 9);
    {
        // Writes of 2000 bytes at 1000 and at 3000 cover 1000 to 5000, so the file should be the
        // first 1000 old bytes and then all 4000 fresh ones; nothing is truncated because no write
        // starts at 0.
        auto write = FileCallback::makeWriter(channel, "u2", fromUtf8(path), 5000);
        EXPECT_EQ(write(fresh.data(), 1000, 2000), 2000);
        EXPECT_EQ(write(fresh.data() + 2000, 3000, 2000), 2000);
        // Both writes share one open file, which the finish event for u2 then closes.
        EXPECT_EQ(channel.openFileCount(), 1u);
        channel.progress("u2", 5000, 5000, Transfer::EVENT_FINISH);
        EXPECT_EQ(channel.openFileCount(), 0u);
    }
    EXPECT_TRUE(readFile(path) == old.substr(0, 1000) + fresh);
}

TEST(FileCallback, WriterNeverStoresPastTheSize)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("f");
    QueueChannel channel;
    auto write = FileCallback::makeWriter(channel, "u", fromUtf8(path), 10);
    EXPECT_EQ(write("0123456789", 0, 8), 8);
    // With a size of 10, four bytes at 8 would end at 12 and are refused whole, and offset 11
    // starts past the end. Offset -2 wraps to just below the unsigned maximum, so offset plus
    // length overflows round to 2 and must still be refused. Two bytes at 8 end exactly at 10 and
    // are accepted.
    EXPECT_LT(write("89ab", 8, 4), 1);
    EXPECT_LT(write("x", 11, 1), 1);
    EXPECT_LT(write("x", static_cast<unsigned long>(-2), 4), 1);
    EXPECT_EQ(write("89", 8, 2), 2);
    channel.progress("u", 10, 10, Transfer::EVENT_FINISH);
    EXPECT_TRUE(readFile(path) == "0123456789");
}

TEST(FileCallback, EmptyPathCountsWithoutFile)
{
    TestSupport::TempDir dir;
    QueueChannel channel;
    // An empty path opens no file, yet each length is reported as written, even after a gap in the
    // offsets.
    auto write = FileCallback::makeWriter(channel, "u", L"", 100);
    EXPECT_EQ(write("abcdefghij", 0, 10), 10);
    EXPECT_EQ(write("abcdefghij", 50, 10), 10);
    EXPECT_EQ(channel.openFileCount(), 0u);
}

TEST(FileCallback, ReaderSeeksAndFailsOnMissingFile)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("src");
    const std::string data = pattern(1000, 3);
    writeFile(path, data);
    QueueChannel channel;
    auto read = FileCallback::makeReader(channel, "u", fromUtf8(path), 1000);
    char buffer[100];
    // Reading near the end and then back near the start shows that each read seeks to its own
    // offset.
    EXPECT_EQ(read(buffer, 900, 100), 100);
    EXPECT_EQ(std::string(buffer, 100), data.substr(900, 100));
    EXPECT_EQ(read(buffer, 10, 50), 50);
    EXPECT_EQ(std::string(buffer, 50), data.substr(10, 50));
    EXPECT_EQ(read(buffer, 1000, 100), 0);  // end
    // A finish event closes the file; the next read opens it again.
    channel.progress("u", 1000, 1000, Transfer::EVENT_FINISH);
    EXPECT_EQ(read(buffer, 0, 10), 10);
    EXPECT_EQ(std::string(buffer, 10), data.substr(0, 10));

    auto missing = FileCallback::makeReader(channel, "v", fromUtf8(dir.file("none")), 10);
    EXPECT_LT(missing(buffer, 0, 10), 1);
}

TEST(FileCallback, ThrottleHoldsTheAverageRate)
{
    TestSupport::TempDir dir;
    const std::string path = dir.file("src");
    const size_t total = 256 * 1024;
    writeFile(path, pattern(total));
    QueueChannel channel;
    // Reads through a reader bound to this channel are paced to its limit of 102400 bytes per
    // second.
    channel.setTransferSpeedLimit(102400);
    auto read = FileCallback::makeReader(channel, "u", fromUtf8(path), total);
    std::vector<char> buffer(16384);
    const auto start = std::chrono::steady_clock::now();
    // 256 KiB in blocks of 16 KiB makes 16 reads, and each must return a full block.
    for (size_t at = 0; at < total; at += buffer.size()) {
        if (at == buffer.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the clock counts whole milliseconds
        ASSERT_EQ(read(buffer.data(), at, buffer.size()), static_cast<long>(buffer.size()));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // (256 KiB - the first block) at 100 KiB/s is 2.4 s: never less; more only as a busy machine adds.
    EXPECT_GT(seconds, 2.0);
    EXPECT_LT(seconds, 7.0);

    // Cancelling ends the waits at once.
    QueueChannel cancelled;
    // At a limit of 1 byte per second, with the channel cancelled before the first read, only the
    // cancellation can end the waits quickly.
    cancelled.setTransferSpeedLimit(1);
    auto slow = FileCallback::makeReader(cancelled, "u", fromUtf8(path), total);
    cancelled.cancel();
    const auto t0 = std::chrono::steady_clock::now();
    // The results of both reads are ignored; only the elapsed time is checked.
    slow(buffer.data(), 0, buffer.size());
    slow(buffer.data(), buffer.size(), buffer.size());
    // At 1 byte per second the two reads would take hours.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5.0);
}
