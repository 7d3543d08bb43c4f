#include "core/Delay.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/Rounding.h"

namespace gyro {

double MonotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {
using SteadyClock = std::chrono::steady_clock;
static_assert(SteadyClock::is_steady);

// A count that fits a 32-bit counter: a clock that reports (almost) no time must not
// overflow it.
std::int32_t Clamped(double count) {
    if (!(count >= 1.0)) return 1;
    if (count > 2147483647.0) return 2147483647;
    return static_cast<std::int32_t>(count);
}

// The step of the clock behind std::chrono::steady_clock (CLOCK_MONOTONIC on Linux).
double SteadyResolution() {
    timespec res{};
    if (clock_getres(CLOCK_MONOTONIC, &res) != 0) return 1e-3;  // assume a coarse clock
    return static_cast<double>(res.tv_sec) + static_cast<double>(res.tv_nsec) * 1e-9;
}

// One iteration of the empty loop the optimiser must keep.
inline void Spin() {
    asm volatile("" ::: "memory");
}
}  // namespace

Delay::Delay() : resolution_(SteadyResolution()) {}
Delay::Delay(Clock clock) : clock_(std::move(clock)) {}

std::int32_t Delay::OuterSteps(float ms) {
    // A pause longer than the step counter holds (almost six hours) is cut to what it holds.
    return Clamped(RoundHalfEven(static_cast<double>(ms) * 100.0));
}

void Delay::DelayMs(float& ms) {
    if (ms == 0.0f) return;
    // Below 0.01, negative, or not a number at all: the shortest pause.
    if (!(ms >= 0.01f)) ms = 0.01f;
    const std::int32_t steps = OuterSteps(ms);
    if (!DelayCalibrated) CalibrateDelay();
    if (spin_) {
        spin_(steps, LoopCount);
        return;
    }
    waitSeconds(steps * kStepSeconds);
}

void Delay::waitSeconds(double seconds) {
    // The pause starts at the first clock read; the clock's step is added so that a read
    // taken just before a tick cannot shorten it.
    const double length = seconds + resolution_;
    if (!clock_) {
        const auto end = SteadyClock::now() +
                         std::chrono::duration_cast<SteadyClock::duration>(
                             std::chrono::duration<double>(length)) +
                         SteadyClock::duration(1);  // the cast truncates: round up
        while (SteadyClock::now() < end) Spin();
        return;
    }
    const double start = clock_();
    while (clock_() - start < length) Spin();
}

void Delay::CalibrateDelay() {
    DelayCalibrated = true;
    if (busy_) busy_(true);
    // How many turns of the pause's loop (one clock read each) fill kMeasureMs, per 10 us.
    const auto now = [this] {
        return clock_
                   ? clock_()
                   : std::chrono::duration<double>(SteadyClock::now().time_since_epoch()).count();
    };
    const double window = kMeasureMs / 1000.0;
    const double start = now();
    double elapsed = 0.0;
    double loops = 0.0;
    while ((elapsed = now() - start) < window) {
        Spin();
        loops += 1.0;
    }
    LoopCount = Clamped(RoundHalfEven(loops * kStepSeconds / std::max(elapsed, kStepSeconds)));
    if (busy_) busy_(false);
}

void Delay::useCalibration(std::int32_t loopCount) {
    LoopCount = loopCount < 1 ? 1 : loopCount;
    DelayCalibrated = true;
}

}  // namespace gyro
