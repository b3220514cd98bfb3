/*
 * Tests receiving a partner-cloud link share from the terminal client. share() hands the files to
 * the partner double and returns the key. The receiver runs with --partner-url, and expectReceived
 * compares each received file's md5 with the shared bytes. The service log counts the
 * registrations and the key searches each run caused.
 */
#include "CliTestUtil.h"

#include <boost/filesystem.hpp>

#include "support/PartnerShare.h"

using namespace CliTest;

namespace {

using TestSupport::SharedFile;

// A partner-cloud link share: the partner double stores the files and the service learns the key.
class CliLinkShare : public CliFixture {
protected:
    // The key is passed to the receiver exactly as the double returns it; both tests first check
    // that it is eight characters long.
    std::string share(const std::vector<SharedFile>& shared) { return TestSupport::shareByLink(service, shared); }

    void expectReceived(const std::string& dir)
    {
        // A failing ASSERT here returns only from this helper, so the calling test goes on with
        // its later checks.
        for (const auto& f : files) {
            const std::string path = dir + "/" + f.name;
            ASSERT_TRUE(isFile(path)) << path;
            EXPECT_EQ(Ostrel::md5(readFile(path)), Ostrel::md5(f.bytes)) << path;
        }
    }

    // One file of 700 KiB plus 5 random bytes, one short text and one empty file; the empty one
    // checks that zero-length files arrive too.
    const std::vector<SharedFile> files = {
        {"photo.bin", randomBytes(700 * 1024 + 5, 21)},
        {"notes.txt", "shared by link"},
        {"empty.dat", ""},
    };
};

// Counts the direct entries of the folder. It gives 0 when the folder does not exist, because the
// error code ends the loop before the first step.
size_t entries(const std::string& dir)
{
    boost::system::error_code ec;
    size_t n = 0;
    for (boost::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        ++n;
    return n;
}

}  // namespace

TEST_F(CliLinkShare, WithoutAcceptTermsTheTermsAreNamedAndNothingIsWritten)
{
    const std::string key = share(files);
    ASSERT_EQ(key.size(), 8u) << key;
    const std::string recv = temp.file("recv");
    auto receiver = process("receive");
    receiver->start(args(b, "receive", {key, "-o", recv, "--partner-url", service.partnerUrl()}));
    EXPECT_EQ(receiver->wait(30000), 1) << receiver->err() << receiver->out();
    EXPECT_NE(receiver->err().find(service.partnerUrl() + "terms"), std::string::npos) << receiver->err();
    EXPECT_NE(receiver->err().find("--accept-terms"), std::string::npos) << receiver->err();
    // Zero entries means the receive folder is empty or was never created.
    EXPECT_EQ(entries(recv), 0u);
    // Refusing the terms must stop the run before the partner registration request is made.
    EXPECT_EQ(service.logCount(" POST /register "), 0u);
}

TEST_F(CliLinkShare, AcceptedTermsReceiveTheFilesAndTheSecondRunGoesStraightToThePartner)
{
    const std::string key = share(files);
    ASSERT_EQ(key.size(), 8u) << key;
    const std::string first = temp.file("first");
    auto receiver = process("receive");
    receiver->start(
        args(b, "receive", {key, "-o", first, "--accept-terms", "--partner-url", service.partnerUrl(), "--json"}));
    ASSERT_EQ(receiver->wait(60000), 0) << receiver->err() << receiver->out();
    expectReceived(first);
    EXPECT_EQ(entries(first), files.size());
    const Json::Value terms = findEvent(receiver->events(), "terms");
    ASSERT_TRUE(terms.isObject()) << receiver->out();
    EXPECT_EQ(terms["terms_url"].asString(), service.partnerUrl() + "terms");
    const Json::Value done = findEvent(receiver->events(), "done");
    ASSERT_TRUE(done.isObject()) << receiver->out();
    EXPECT_EQ(done["route"].asString(), "partner");
    EXPECT_EQ(done["files_done"].asUInt64(), files.size());
    EXPECT_EQ(service.logCount(" POST /register "), 1u);
    // Key searches so far, kept as the baseline for the second run.
    const size_t lookups = service.logCount("/key/search/");

    // The partner session was kept in the settings file: no second registration, and the receive task
    // itself asks the service nothing about the key.
    const std::string second = temp.file("second");
    auto again = process("again");
    again->start(args(b, "receive", {key, "-o", second, "--accept-terms", "--partner-url", service.partnerUrl()}));
    ASSERT_EQ(again->wait(60000), 0) << again->err() << again->out();
    expectReceived(second);
    EXPECT_EQ(service.logCount(" POST /register "), 1u);
    // The ordinary lookup that recognises the partner key is the only one.
    EXPECT_EQ(service.logCount("/key/search/"), lookups + 1);
}
