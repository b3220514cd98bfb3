/*
 * Checks RateEstimator by feeding update synthetic samples (time, bytes moved, bytes left), mostly
 * 0.2 s apart, and reading the rate and time left it returns. A time left of -1 means no figure
 * yet. The tests cover the silent first second, a slow start, jitter, a change of pace, a stall,
 * completion and reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "common/RateEstimator.h"

namespace {

using Clock = RateEstimator::Clock;

// Turns a number of seconds into a time point past the clock's epoch, so the tests set time
// directly instead of waiting.
Clock::time_point at(double seconds)
{
    return Clock::time_point() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

constexpr double kMiB = 1024.0 * 1024.0;

}  // namespace

TEST(RateEstimator, NoFiguresDuringTheFirstSecond)
{
    RateEstimator e;
    const uint64_t total = 100 * (1 << 20);
    // Samples at 0, 0.2, …, 0.8 s at 10 MiB/s, all inside the first second, must give rate 0 and
    // time left -1.
    for (double t = 0; t < 0.95; t += 0.2) {
        const uint64_t moved = static_cast<uint64_t>(t * 10 * kMiB);
        const auto est = e.update(at(t), moved, total - moved);
        EXPECT_EQ(est.rate, 0) << t;
        EXPECT_EQ(est.timeLeft, -1) << t;
    }
    const uint64_t moved = static_cast<uint64_t>(12 * kMiB);
    const auto est = e.update(at(1.2), moved, total - moved);
    // At 1.2 s with 12 MiB moved, the rate must be within 5% of 10 MiB/s.
    EXPECT_NEAR(est.rate, 10 * kMiB, 0.05 * 10 * kMiB);
    EXPECT_NEAR(est.timeLeft, 8.8, 0.5);  // 88 MiB at 10 MiB/s
}

// A start that connects slowly and then runs at full speed: the old estimate promised half an hour
// for a transfer of under a minute. The first figure shown must be within a factor two of the truth.
TEST(RateEstimator, SlowStartDoesNotPromiseHours)
{
    RateEstimator e;
    const uint64_t total = static_cast<uint64_t>(300 * kMiB);
    uint64_t moved = 0;
    double firstTimeLeft = -1, firstAt = 0;
    for (double t = 0; t < 30 && moved < total; t += 0.2) {
        // 64 KiB in the first 0.4 s (handshake, slow start), then 10 MiB/s.
        moved = t < 0.4 ? static_cast<uint64_t>(t / 0.4 * 65536) : static_cast<uint64_t>(65536 + (t - 0.4) * 10 * kMiB);
        moved = std::min<uint64_t>(moved, total);
        const auto est = e.update(at(t), moved, total - moved);
        if (est.timeLeft >= 0 && firstTimeLeft < 0) {
            firstTimeLeft = est.timeLeft;
            firstAt = t;
        }
    }
    ASSERT_GE(firstTimeLeft, 0);
    // When the first figure appears, about (firstAt−0.4)×10 MiB has moved, so the 300 MiB takes 30
    // s less that much.
    const double truth = 30.0 - (firstAt - 0.4);  // 300 MiB at 10 MiB/s after the slow start
    EXPECT_LT(firstTimeLeft, 2 * truth) << "first time left shown at " << firstAt << " s";
    EXPECT_GT(firstTimeLeft, truth / 2);
}

TEST(RateEstimator, TimeLeftCountsDownSteadilyThroughAJitteryRate)
{
    RateEstimator e;
    // Fixed seed, so the jitter sequence and the result are the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(0.5, 1.5);
    const uint64_t total = static_cast<uint64_t>(200 * kMiB);
    uint64_t moved = 0;
    double previous = -1;
    int rises = 0;
    double worstStep = 0;
    for (double t = 0; t < 60 && moved < total; t += 0.2) {
        // Each 0.2 s step moves 5 MiB/s scaled by a random factor from 0.5 to 1.5.
        moved = std::min<uint64_t>(total, moved + static_cast<uint64_t>(0.2 * 5 * kMiB * jitter(random)));
        const auto est = e.update(at(t), moved, total - moved);
        // The first 3 s and any step with an unknown figure are skipped; only settled, consecutive
        // figures are compared.
        if (t > 3 && est.timeLeft >= 0 && previous >= 0) {
            worstStep = std::max(worstStep, std::fabs(est.timeLeft - previous));
            // The 0.05 s margin means tiny wobbles do not count as the countdown going back up.
            if (est.timeLeft > previous + 0.05)
                ++rises;
        }
        previous = est.timeLeft;
    }
    // Each redraw 0.2 s apart: the figure moves by about 0.2 s, not by seconds at a time.
    EXPECT_LT(worstStep, 1.5);
    EXPECT_LT(rises, 10);
}

TEST(RateEstimator, ChangeOfPaceShowsWithinSeconds)
{
    RateEstimator e;
    const uint64_t total = static_cast<uint64_t>(1000 * kMiB);
    uint64_t moved = 0;
    RateEstimator::Estimate est;
    double t = 0;
    for (; t < 10; t += 0.2) {
        moved += static_cast<uint64_t>(0.2 * 20 * kMiB);
        est = e.update(at(t), moved, total - moved);
    }
    EXPECT_NEAR(est.rate, 20 * kMiB, 2 * kMiB);
    // Ten seconds at 20 MiB/s, then ten at 2 MiB/s. By the end, the rate must be within 0.5 MiB/s
    // of the new pace and the time left within 25% of the remainder at 2 MiB/s.
    for (; t < 20; t += 0.2) {
        moved += static_cast<uint64_t>(0.2 * 2 * kMiB);
        est = e.update(at(t), moved, total - moved);
    }
    EXPECT_NEAR(est.rate, 2 * kMiB, 0.5 * kMiB);
    EXPECT_NEAR(est.timeLeft, static_cast<double>(total - moved) / (2 * kMiB), 0.25 * (total - moved) / (2 * kMiB));
}

TEST(RateEstimator, StallMakesTimeLeftUnknownAndCompletionZero)
{
    RateEstimator e;
    const uint64_t total = static_cast<uint64_t>(100 * kMiB);
    uint64_t moved = 0;
    double t = 0;
    for (; t < 3; t += 0.2) {
        moved += static_cast<uint64_t>(0.2 * kMiB);
        e.update(at(t), moved, total - moved);
    }
    EXPECT_GT(e.last().timeLeft, 0);
    // Seven seconds with no bytes moved must turn time left unknown and bring the rate close to
    // zero.
    for (; t < 10; t += 0.2)
        e.update(at(t), moved, total - moved);
    EXPECT_EQ(e.last().timeLeft, -1);
    EXPECT_NEAR(e.last().rate, 0, 0.05 * kMiB);
    // With nothing left, time left is 0 even straight after the stall.
    EXPECT_EQ(e.update(at(t), total, 0).timeLeft, 0);
    e.reset();
    // After reset, a sample at 20 s is treated as a fresh start and has no figure yet.
    EXPECT_EQ(e.update(at(20), 0, total).timeLeft, -1);
}
