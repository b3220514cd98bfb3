#include <gtest/gtest.h>

#include "common/BatchTotals.h"

TEST(BatchTotals, ResumedAndMovedBytesAreToldApart)
{
    BatchTotals t;
    t.addFile(1000, 1000, true, 400, true);  // resumed at 400, finished in this run
    t.addFile(500, 500, false, 0, true);     // already complete: settled without a byte
    t.addFile(300, 100, true, 0, false);     // started from the beginning, a third there
    t.addFile(200, 0, false, 0, false);      // not started yet
    EXPECT_EQ(t.files, 4u);
    EXPECT_EQ(t.filesDone, 2u);
    EXPECT_EQ(t.totalBytes, 2000u);
    EXPECT_EQ(t.doneBytes, 1600u);
    EXPECT_EQ(t.resumedBytes, 900u);
    EXPECT_EQ(t.movedBytes, 700u);
    EXPECT_EQ(t.remaining(), 400u);
    EXPECT_EQ(t.percent(), 80);
}

TEST(BatchTotals, HeldBytesBeyondTheSizeAndOddOffsetsAreClamped)
{
    BatchTotals t;
    t.addFile(100, 250, true, 900, false);
    EXPECT_EQ(t.doneBytes, 100u);
    EXPECT_EQ(t.resumedBytes, 100u);
    EXPECT_EQ(t.movedBytes, 0u);
    EXPECT_EQ(t.remaining(), 0u);
    EXPECT_EQ(t.percent(), 100);
}

TEST(BatchTotals, PercentOfEmptyFilesFollowsTheFileCount)
{
    BatchTotals t;
    EXPECT_EQ(t.percent(), 0);
    t.addFile(0, 0, false, 0, false);
    EXPECT_EQ(t.percent(), 0);
    BatchTotals done;
    done.addFile(0, 0, false, 0, true);
    EXPECT_EQ(done.percent(), 100);
    BatchTotals almost;
    almost.addFile(1000, 999, true, 0, false);
    EXPECT_EQ(almost.percent(), 99);  // rounded down: 100 only when everything is there
}
