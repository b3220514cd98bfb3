/*
 * Tests how FilePlacement names and places received files in a temporary directory. It covers
 * picking a free name when the wanted one is taken, and naming the temporary file a download is
 * written to. It also covers moving that file into place with the sender's time, and judging
 * whether a file already present matches. Both tests build real files, directories and symbolic
 * links on disk.
 */
#include "ostrel/FilePlacement.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "ostrel/FileUtil.h"
#include "ostrel/StringUtil.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

using namespace Ostrel;

namespace {

// Converts the UTF-8 test paths to the wide strings that FilePlacement takes.
std::wstring wide(const std::string& s) { return fromUtf8(s); }

}  // namespace

TEST(FilePlacement, TakenNamesGetTheFirstFreeNumberAndStayWithinTheNameLimit)
{
    TestSupport::TempDir temp;
    const std::wstring dir = wide(temp.path());
    TestSupport::writeFile(temp.file("a.txt"), "x");
    TestSupport::writeFile(temp.file("a(1).txt"), "x");
    ASSERT_EQ(::symlink("/nowhere", temp.file("link.bin").c_str()), 0);  // dangling, still taken
    File::createDirectories(wide(temp.file("sub")));
    TestSupport::writeFile(temp.file("sub/.hidden"), "x");
    const std::string longStem(250, 'n');
    TestSupport::writeFile(temp.file(longStem + ".dat"), "x");

    EXPECT_EQ(FilePlacement::deduplicated(dir, L"free.txt"), L"free.txt");
    // a.txt and a(1).txt both exist, so the numbering moves on to the first free number, 2.
    EXPECT_EQ(FilePlacement::deduplicated(dir, L"a.txt"), L"a(2).txt");
    EXPECT_EQ(FilePlacement::deduplicated(dir, L"link.bin"), L"link(1).bin");
    // A name that starts with a dot gets its number at the end rather than before the dot, and the
    // subdirectory part is kept as given.
    EXPECT_EQ(FilePlacement::deduplicated(dir, L"sub/.hidden"), L"sub/.hidden(1)");
    // 250 n and .dat make 254 bytes, and adding (1) would give 257, past the 255-byte limit. So
    // the stem is cut to 248 and the result ends in (1).dat at exactly 255 bytes.
    const std::wstring shortened = FilePlacement::deduplicated(dir, wide(longStem + ".dat"));
    EXPECT_EQ(toUtf8(shortened).size(), 255u);
    EXPECT_EQ(toUtf8(shortened).substr(toUtf8(shortened).size() - 7), "(1).dat");
}

TEST(FilePlacement, TemporaryNameAndTheMoveIntoPlace)
{
    TestSupport::TempDir temp;
    const std::wstring target = wide(temp.file("f.bin"));
    const std::wstring tempPath = FilePlacement::temporaryPath(target);
    EXPECT_EQ(tempPath, target + L".trovanti");
    const std::wstring longTarget = wide(temp.file(std::string(250, 'l')));
    const std::wstring longTemp = FilePlacement::temporaryPath(longTarget);
    // rfind with a position of 0 tests for a prefix: the temporary file stays in the target's
    // directory, and its own name keeps within 255 bytes.
    EXPECT_EQ(toUtf8(longTemp).rfind(temp.path() + "/", 0), 0u);
    EXPECT_LE(toUtf8(longTemp).size() - temp.path().size() - 1, 255u);

    FilePlacement::prepareTemporary(tempPath);
    EXPECT_TRUE(File::exists(tempPath));
    // The freshly prepared temporary file is empty, 4 bytes short of the expected size, so it is
    // not moved.
    EXPECT_EQ(FilePlacement::moveIntoPlace(tempPath, target, 4, 1000000000, true), FilePlacement::Move::Incomplete);
    TestSupport::writeFile(toUtf8(tempPath), "abcd");
    EXPECT_EQ(FilePlacement::moveIntoPlace(tempPath, target, 4, 1000000000, true), FilePlacement::Move::Placed);
    EXPECT_FALSE(File::exists(tempPath));
    // With the last argument true, the placed file takes the given value as its modification time.
    EXPECT_EQ(File::lastWriteTime(target), 1000000000);

    // The file in place counts as the one being received only with the sender's time, when kept.
    EXPECT_TRUE(FilePlacement::isAlreadyPresent(target, 4, 1000000000, true));
    EXPECT_FALSE(FilePlacement::isAlreadyPresent(target, 4, 1000000001, true));
    EXPECT_TRUE(FilePlacement::isAlreadyPresent(target, 4, 1000000001, false));
    EXPECT_FALSE(FilePlacement::isAlreadyPresent(target, 5, 1000000000, true));

    // A link at the temporary name is replaced, never written through.
    const std::string outside = temp.file("outside");
    TestSupport::writeFile(outside, "keep");
    ASSERT_EQ(::symlink(outside.c_str(), toUtf8(tempPath).c_str()), 0);
    // Preparing again removes the link itself, so the file it pointed at keeps its content.
    FilePlacement::prepareTemporary(tempPath);
    EXPECT_FALSE(FilePlacement::isLink(tempPath));
    EXPECT_EQ(TestSupport::readFile(outside), "keep");
}
