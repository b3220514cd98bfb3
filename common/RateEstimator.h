#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

// The rate and time left of a running transfer, steady enough to read. The first second after the
// first byte gives no figures (connection set-up and slow start would promise hours), the rate is
// taken over a sliding window and damped, and the time left counts down with the clock and only
// leans towards a new estimate, so it neither jumps nor runs backwards at every redraw.
class RateEstimator {
public:
    using Clock = std::chrono::steady_clock;

    struct Estimate {
        double rate = 0;       // bytes per second; 0 while unknown
        double timeLeft = -1;  // seconds; -1 while unknown
    };

    explicit RateEstimator(double windowSeconds = 4.0, double warmUpSeconds = 1.0);

    // Feeds the bytes moved in this run so far (a running total) and the bytes still to go.
    Estimate update(Clock::time_point now, uint64_t moved, uint64_t remaining);
    // The last estimate without a new sample.
    const Estimate& last() const { return last_; }
    void reset();

private:
    double window_;
    double warmUp_;
    std::deque<std::pair<Clock::time_point, uint64_t>> samples_;
    Clock::time_point first_;
    Clock::time_point lastAt_;
    bool started_ = false;
    double rate_ = 0;       // damped rate, 0 before the first figure
    double timeLeft_ = -1;  // damped time left, -1 before the first figure
    Estimate last_;
};
