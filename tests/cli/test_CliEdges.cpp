#include <signal.h>

#include <boost/filesystem.hpp>

#include "CliTestUtil.h"

using namespace CliTest;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CliEdges : public CliFixture {
protected:
    // Uploads `files` (names below the source folder) and waits until the sender is done; the key.
    std::string uploadFiles(const std::vector<std::pair<std::string, std::string>>& files)
    {
        std::vector<std::string> rest = {"--mode", "upload"};
        for (const auto& f : files) {
            writeFile(temp.file(f.first), f.second);
            rest.push_back(temp.file(f.first));
        }
        auto sender = process("send-" + std::to_string(++sends_));
        sender->start(args(a, "send", rest));
        const std::string key = sender->waitForKey(20000);
        EXPECT_EQ(sender->wait(60000), 0) << sender->err();
        return key;
    }

private:
    int sends_ = 0;
};

// Options may come before the command word, values included ("--limit-rate 20M receive KEY").
TEST_F(CliEdges, CommandOptionsBeforeTheCommand)
{
    const std::string bytes = randomBytes(200000, 7);
    const std::string key = uploadFiles({{"first.bin", bytes}});
    ASSERT_EQ(key.size(), 6u);
    const std::string recv = temp.file("recv");
    auto receiver = process("receive");
    receiver->start({"--port", std::to_string(b.port), "--limit-rate", "20M", "-o", recv, "--api-url", service.apiUrl(),
                     "--push-url", service.pushUrl(), "--data-dir", b.dataDir, "receive", key});
    ASSERT_EQ(receiver->wait(60000), 0) << receiver->err() << receiver->out();
    EXPECT_EQ(readFile(recv + "/first.bin"), bytes);
}

// A name asked for with --only that the key does not hold ends with a failure that says so, and the
// names that do exist are still received.
TEST_F(CliEdges, OnlyNameThatIsNotInTheKeyFails)
{
    const std::string key = uploadFiles({{"here.txt", "here"}, {"there.txt", "there"}});
    ASSERT_EQ(key.size(), 6u);
    const std::string recv = temp.file("recv");
    auto nothing = process("receive-nothing");
    nothing->start(args(b, "receive", {key, "-o", recv, "--only", "nosuch"}));
    EXPECT_EQ(nothing->wait(60000), 1) << nothing->err() << nothing->out();
    EXPECT_TRUE(contains(nothing->err(), "--only 'nosuch': no such file in key " + key)) << nothing->err();
    EXPECT_TRUE(contains(nothing->err(), "here.txt")) << nothing->err();
    EXPECT_FALSE(isFile(recv + "/here.txt"));

    auto some = process("receive-some");
    some->start(args(b, "receive", {key, "-o", recv, "--only", "here.txt", "--only", "nosuch"}));
    EXPECT_EQ(some->wait(60000), 1) << some->err() << some->out();
    EXPECT_TRUE(isFile(recv + "/here.txt"));
    EXPECT_FALSE(isFile(recv + "/there.txt"));
}

// Paths printed and reported are clean: a folder given as "DIR/." or "DIR/" shows no "/./".
TEST_F(CliEdges, PrintedPathsHaveNoDotParts)
{
    const std::string key = uploadFiles({{"clean.txt", "clean"}});
    ASSERT_EQ(key.size(), 6u);
    const std::string recv = temp.file("recv");
    auto human = process("receive-human");
    human->start(args(b, "receive", {key, "-o", recv + "/."}));
    ASSERT_EQ(human->wait(60000), 0) << human->err();
    EXPECT_TRUE(contains(human->out(), "into " + recv + "\n")) << human->out();
    EXPECT_FALSE(contains(human->out() + human->err(), "/./")) << human->out();

    const std::string key2 = uploadFiles({{"clean2.txt", "clean"}});
    auto json = process("receive-json");
    json->start(args(b, "receive", {key2, "-o", recv + "/./", "--json"}));
    ASSERT_EQ(json->wait(60000), 0) << json->err();
    EXPECT_FALSE(contains(json->out(), "/./")) << json->out();
    EXPECT_FALSE(contains(json->out(), "/.\"")) << json->out();
    EXPECT_TRUE(isFile(recv + "/clean2.txt")) << json->out();
}

}  // namespace

namespace {

namespace fs = boost::filesystem;

// Bytes stored on the service's relay, all keys together.
uint64_t relayBytes(const std::string& dataDir)
{
    uint64_t total = 0;
    boost::system::error_code ec;
    for (fs::recursive_directory_iterator it(dataDir + "/relay", ec), end; !ec && it != end; it.increment(ec))
        if (fs::is_regular_file(it->path(), ec))
            total += fs::file_size(it->path(), ec);
    return total;
}

class CliUploadCancel : public CliFixture {
protected:
    void SetUp() override
    {
        big = temp.file("big.bin");
        writeRandomFile(big, 24, 11);
    }

    // Starts a slow upload of the big file, waits until some of it is on the relay and interrupts it;
    // the key and the sender's exit status.
    std::pair<std::string, int> interruptedUpload(const std::string& name, const std::vector<std::string>& extra)
    {
        auto sender = process(name);
        std::vector<std::string> rest = {"--mode", "upload", "--limit-rate", "4M"};
        rest.insert(rest.end(), extra.begin(), extra.end());
        rest.push_back(big);
        sender->start(args(a, "send", rest));
        const std::string key = sender->waitForKey(20000);
        EXPECT_TRUE(waitUntil([&] { return relayBytes(service.dataDir()) > 1000000; }, 20000)) << sender->err();
        sender->signal(SIGINT);
        const int status = sender->wait(30000);
        lastErr = sender->err();
        return {key, status};
    }

    std::string big;
    std::string lastErr;
};

// Ctrl-C during an upload withdraws the key and its partial bytes from the service.
TEST_F(CliUploadCancel, CtrlCRemovesThePartialUpload)
{
    const auto sent = interruptedUpload("send", {});
    ASSERT_EQ(sent.first.size(), 6u);
    EXPECT_EQ(sent.second, 130) << lastErr;
    EXPECT_NE(lastErr.find("and its partial upload were removed from the service"), std::string::npos) << lastErr;
    EXPECT_EQ(relayBytes(service.dataDir()), 0u);
    auto receiver = process("receive");
    receiver->start(args(b, "receive", {sent.first, "-o", temp.file("recv")}));
    EXPECT_EQ(receiver->wait(30000), 1) << receiver->err();
    EXPECT_NE(receiver->err().find("unknown key"), std::string::npos) << receiver->err();
}

// With --keep the partial upload stays, and the same send run again continues it under the same key
// instead of starting over; the file arrives whole.
TEST_F(CliUploadCancel, KeptUploadResumesWhenTheSameSendRunsAgain)
{
    const auto sent = interruptedUpload("send", {"--keep"});
    ASSERT_EQ(sent.first.size(), 6u);
    EXPECT_EQ(sent.second, 130) << lastErr;
    EXPECT_NE(lastErr.find("run the same command again to resume it"), std::string::npos) << lastErr;
    const uint64_t kept = relayBytes(service.dataDir());
    EXPECT_GT(kept, 1000000u);

    auto again = process("send-again");
    again->start(args(a, "send", {"--mode", "upload", "--json", big}));
    ASSERT_EQ(again->wait(60000), 0) << again->err();
    const Json::Value key = findEvent(again->events(), "key");
    EXPECT_EQ(key["key"].asString(), sent.first) << again->out();
    const Json::Value done = findEvent(again->events(), "done");
    ASSERT_TRUE(done.isObject()) << again->out();
    EXPECT_GE(done["resumed"].asUInt64(), kept - 256 * 1024) << again->out();
    EXPECT_LE(done["moved"].asUInt64(), 24u * 1024 * 1024 - kept + 256 * 1024) << again->out();

    auto receiver = process("receive");
    receiver->start(args(b, "receive", {sent.first, "-o", temp.file("recv")}));
    ASSERT_EQ(receiver->wait(60000), 0) << receiver->err();
    EXPECT_TRUE(sameContent(temp.file("recv/big.bin"), big));
}

}  // namespace

namespace {

// A receiver slowed by --limit-rate still reports its progress as the bytes arrive, not only once the
// file is done.
TEST_F(CliEdges, ThrottledReceiveReportsProgressOnTheWay)
{
    const std::string big = temp.file("slow.bin");
    writeRandomFile(big, 8, 13);
    auto sender = process("send-slow");
    sender->start(args(a, "send", {"--mode", "upload", big}));
    const std::string key = sender->waitForKey(20000);
    ASSERT_EQ(sender->wait(60000), 0) << sender->err();
    auto receiver = process("receive-slow");
    receiver->start(args(b, "receive", {key, "-o", temp.file("recv"), "--limit-rate", "3M", "--json"}));
    ASSERT_EQ(receiver->wait(60000), 0) << receiver->err();
    size_t between = 0;
    for (const auto& e : receiver->events())
        if (e["event"].asString() == "progress" && e["bytes"].asUInt64() > 0 && e["bytes"].asUInt64() < (8u << 20))
            ++between;
    EXPECT_GE(between, 1u) << receiver->out();
    EXPECT_TRUE(sameContent(temp.file("recv/slow.bin"), big));
}

}  // namespace
