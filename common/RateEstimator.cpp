/*
 * Gives a steady transfer rate and time left from a running byte total. update() appends
 * timestamped samples and trims them to a sliding window, then damps the raw window rate into
 * rate_. The time left counts down by the elapsed time before it leans toward a new estimate.
 * During warm-up, or with a single sample, the figures stay unknown. reset() clears every piece of
 * this shared state for a new run.
 */
#include "common/RateEstimator.h"

#include <cmath>

namespace {

// Time constants of the damping: a change of pace shows within a few seconds, a single slow or
// fast redraw interval hardly at all.
constexpr double kRateTau = 1.0;
constexpr double kTimeLeftTau = 2.0;

double seconds(RateEstimator::Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Moves previous toward next by 1 - e^(-dt/tau): with dt 1 and tau 1 the step is about 0.632, so
// 100 toward 200 gives about 163.2.
double blend(double previous, double next, double dt, double tau)
{
    return previous + (next - previous) * (1.0 - std::exp(-dt / tau));
}

}  // namespace

RateEstimator::RateEstimator(double windowSeconds, double warmUpSeconds)
    : window_(windowSeconds), warmUp_(warmUpSeconds)
{
}

void RateEstimator::reset()
{
    samples_.clear();
    started_ = false;
    rate_ = 0;
    timeLeft_ = -1;
    last_ = Estimate();
}

RateEstimator::Estimate RateEstimator::update(Clock::time_point now, uint64_t moved, uint64_t remaining)
{
    if (!started_) {
        started_ = true;
        first_ = now;
        lastAt_ = now;
    }
    // A sample at or before the newest time overwrites that sample's count, so sample times stay
    // strictly increasing.
    if (!samples_.empty() && now <= samples_.back().first) {
        samples_.back().second = moved;
    } else {
        samples_.emplace_back(now, moved);
    }
    // Drops the oldest sample while the next one is a full window old, always keeping two; window
    // 4, samples at 0,1,2,6, now 6: 0 and 1 go, span is 4.
    while (samples_.size() > 2 && seconds(now - samples_[1].first) >= window_)
        samples_.pop_front();
    const double dt = seconds(now - lastAt_);
    lastAt_ = now;
    if (seconds(now - first_) < warmUp_ || samples_.size() < 2) {
        last_ = Estimate();
        if (remaining == 0)
            last_.timeLeft = 0;
        return last_;
    }
    const auto& oldest = samples_.front();
    const double span = seconds(now - oldest.first);
    const double windowRate =
        span > 0 && moved >= oldest.second ? static_cast<double>(moved - oldest.second) / span : 0.0;
    // The first figure is taken raw; only later ones are damped.
    rate_ = rate_ > 0 ? blend(rate_, windowRate, dt, kRateTau) : windowRate;
    Estimate e;
    e.rate = rate_;
    if (remaining == 0) {
        e.timeLeft = 0;
    } else if (windowRate > 0 && rate_ > 0) {
        const double fresh = static_cast<double>(remaining) / rate_;
        if (timeLeft_ < 0) {
            timeLeft_ = fresh;
        } else {
            // Counts the previous time left down by dt, then blends it: 30 s, dt 1, fresh 40, tau
            // 2 gives about 29 + 11*0.393 = 33.3.
            const double counted = timeLeft_ > dt ? timeLeft_ - dt : 0.0;
            timeLeft_ = blend(counted, fresh, dt, kTimeLeftTau);
        }
        e.timeLeft = timeLeft_;
    } else {
        // Nothing moved for a whole window: no promise is better than a wrong one.
        timeLeft_ = -1;
    }
    last_ = e;
    return e;
}
