#pragma once

#include <cstddef>
#include <cstdint>

// The totals of a batch of files in one transfer run, summed one file at a time.
struct BatchTotals {
    size_t files = 0;
    size_t filesDone = 0;
    uint64_t totalBytes = 0;
    uint64_t doneBytes = 0;     // held on the receiving side, resumed bytes included
    uint64_t movedBytes = 0;    // moved in this run
    uint64_t resumedBytes = 0;  // already there when this run started

    // `held`: bytes of the file on the receiving side; `startOffset`: where it began in this run,
    // when it `started` at all; a file done without starting was settled without moving a byte.
    void addFile(uint64_t size, uint64_t held, bool started, uint64_t startOffset, bool done);
    uint64_t remaining() const { return totalBytes > doneBytes ? totalBytes - doneBytes : 0; }
    // 0..100, rounded down so that 100 means every byte is there.
    int percent() const;
};
