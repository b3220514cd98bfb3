/*
 * Adds one file at a time to byte and file counts and turns the totals into a whole percentage.
 */
#include "common/BatchTotals.h"

#include <algorithm>

void BatchTotals::addFile(uint64_t size, uint64_t held, bool started, uint64_t startOffset, bool done)
{
    held = std::min(held, size);
    ++files;
    if (done)
        ++filesDone;
    totalBytes += size;
    doneBytes += held;
    if (started) {
        startOffset = std::min(startOffset, size);
        resumedBytes += startOffset;
        // Bytes before the start offset count as resumed and only the rest as moved: size 100,
        // held 80 and offset 30 give 30 resumed and 50 moved.
        movedBytes += held > startOffset ? held - startOffset : 0;
    } else if (done) {
        resumedBytes += size;
    }
}

int BatchTotals::percent() const
{
    if (totalBytes == 0)
        return files > 0 && filesDone == files ? 100 : 0;
    if (doneBytes >= totalBytes)
        return 100;
    return static_cast<int>(static_cast<double>(doneBytes) * 100.0 / static_cast<double>(totalBytes));
}
