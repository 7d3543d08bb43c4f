#include "core/Delay.h"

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
// A count that fits the loop counter: a clock that reports (almost) no time must not
// overflow it.
std::int32_t Clamped(double count) {
    if (!(count >= 1.0)) return 1;
    if (count > 2147483647.0) return 2147483647;
    return static_cast<std::int32_t>(count);
}
}  // namespace

Delay::Delay() : clock_(MonotonicSeconds) {}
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
    const std::int32_t inner = LoopCount;
    if (spin_) {
        spin_(steps, inner);
        return;
    }
    for (std::int32_t n = 0; n < steps; ++n) {
        // LoopCount iterations; counted from 0 so the largest count cannot overflow.
        for (std::int32_t i = 0; i < inner; ++i) {
            // An empty statement the optimiser must keep: the loop is the clock.
            asm volatile("" ::: "memory");
        }
    }
}

double Delay::measure(float ms) {
    const double start = clock_();
    DelayMs(ms);
    return clock_() - start;
}

void Delay::CalibrateDelay(bool commandLineNonEmpty) {
    DelayCalibrated = true;
    LoopCount = 1000;
    if (busy_) busy_(true);
    if (commandLineNonEmpty) LoopCount = Clamped(RoundHalfEven(LoopCount / 5.0));

    // Each duration is held in single precision and compared with the threshold's exact
    // decimal value.
    auto t = static_cast<float>(measure(500));
    if (t < 0.005) {
        LoopCount = Clamped(LoopCount * 40.0);
        t = static_cast<float>(measure(500));
    }
    if (t < 0.1) {
        LoopCount = Clamped(LoopCount * 6.0);
        t = static_cast<float>(measure(500));
    }
    if (t < 0.0005) t = 0.0005f;
    LoopCount = Clamped(RoundHalfEven(0.5 / t * LoopCount));

    t = static_cast<float>(measure(3000));
    if (t < 0.1) t = 0.1f;
    LoopCount = Clamped(RoundHalfEven(3.0 / t * LoopCount));

    // A processor that slows down during a long busy loop (turbo that fades, a virtual
    // machine's host taking cycles back) runs short pauses faster than the 3 s measurement
    // saw, and a pause that is too short breaks the sensor's timing. The shortest of a few
    // 10 ms pauses raises the count when they come out short; it never lowers it.
    double shortest = measure(kCheckPauseMs);
    for (int i = 1; i < kCheckPauses; ++i) shortest = std::min(shortest, measure(kCheckPauseMs));
    const double nominal = kCheckPauseMs / 1000.0;
    if (shortest > 0.0 && shortest < nominal)
        LoopCount = Clamped(RoundHalfEven(nominal / shortest * LoopCount));
    if (busy_) busy_(false);
}

void Delay::useCalibration(std::int32_t loopCount) {
    LoopCount = loopCount < 1 ? 1 : loopCount;
    DelayCalibrated = true;
}

}  // namespace gyro
