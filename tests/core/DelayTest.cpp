#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/Delay.h"

namespace gyro {
namespace {

TEST(DelayMs, OuterStepsRoundToEven) {
    struct Case {
        float ms;
        std::int32_t steps;
    };
    const Case cases[] = {
        {0.01f, 1},  {0.1f, 10},      {0.125f, 12},      {0.375f, 38},
        {1.0f, 100}, {250.0f, 25000}, {1e12f, INT32_MAX}};  // beyond the step counter: as long as
                                                            // it holds
    for (const Case& c : cases) EXPECT_EQ(Delay::OuterSteps(c.ms), c.steps) << c.ms;
}

TEST(DelayMs, ZeroReturnsWithoutCalibrating) {
    int clockCalls = 0;
    Delay delay([&] { return ++clockCalls * 1.0; });
    float ms = 0.0f;
    delay.DelayMs(ms);
    EXPECT_FALSE(delay.DelayCalibrated);
    EXPECT_EQ(clockCalls, 0);
    EXPECT_EQ(ms, 0.0f);
}

TEST(DelayMs, TinyAndNegativeArgumentsAreRaisedInTheCallersVariable) {
    Delay delay;
    delay.useCalibration(1);
    for (float start : {0.001f, -5.0f, 0.0099f, std::numeric_limits<float>::quiet_NaN()}) {
        float ms = start;
        std::int32_t steps = 0;
        delay.setSpin([&](std::int32_t outer, std::int32_t) { steps = outer; });
        delay.DelayMs(ms);
        EXPECT_EQ(ms, 0.01f) << start;
        EXPECT_EQ(steps, 1) << start;
    }
    delay.setSpin({});
    float big = 0.02f;
    delay.DelayMs(big);
    EXPECT_EQ(big, 0.02f);
}

// A clock read by the pause's loop whose every read advances it by the next step of a
// script: a processor whose speed changes while it waits.
struct ScriptedClock {
    std::vector<double> steps;
    std::size_t reads = 0;
    double now = 100.0;
    double read() {
        now += steps[std::min(reads, steps.size() - 1)];
        ++reads;
        return now;
    }
};

// n reads `first` apart, then every read `then` apart.
std::vector<double> TwoSpeeds(std::size_t n, double first, double then) {
    std::vector<double> steps(n, first);
    steps.push_back(then);
    return steps;
}

TEST(DelayMs, EndsByTheClockWhateverTheLoopsSpeed) {
    struct Case {
        const char* what;
        float ms;
        std::vector<double> steps;  // seconds between clock reads
    };
    const Case cases[] = {
        {"steady", 0.1f, {1e-8}},
        {"changes speed 5x halfway", 0.1f, TwoSpeeds(5000, 1e-8, 5e-8)},
        {"slows down to one read per step", 10.0f, {1e-7, 1e-7, 1e-5}},
        {"coarse ticks", 1.0f, {0.0, 0.0, 0.0, 4e-4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedClock clock{c.steps};
        Delay delay([&] { return clock.read(); });
        delay.useCalibration(1000);
        const double start = clock.now;
        delay.DelayMs(float{c.ms});
        const double nominal = c.ms / 1000.0;
        const double last = clock.steps.back();
        // Never short; at most a clock step long at each end.
        EXPECT_GE(clock.now - start, nominal);
        EXPECT_LE(clock.now - start, nominal + 2 * std::max(last, 1e-8) + 1e-12);
    }
}

TEST(DelayMs, FirstUncalibratedCallCalibrates) {
    ScriptedClock clock{{1e-8}};  // 1000 turns of the loop in 10 microseconds
    Delay delay([&] { return clock.read(); });
    std::vector<std::int32_t> steps;
    delay.setSpin([&](std::int32_t outer, std::int32_t) { steps.push_back(outer); });
    float ms = 0.01f;
    delay.DelayMs(ms);
    EXPECT_TRUE(delay.DelayCalibrated);
    EXPECT_NEAR(delay.LoopCount, 1000, 1);
    // The measurement stays short: about kMeasureMs of clock time.
    EXPECT_NEAR(clock.now - 100.0, Delay::kMeasureMs / 1000.0, 1e-7);
    EXPECT_EQ(steps, (std::vector<std::int32_t>{1}));
}

TEST(DelayMs, CalibrationSurvivesAClockThatStandsStill) {
    // A clock that does not move for a while, then jumps past the window: the count stays
    // within the 32-bit range and above 0.
    ScriptedClock clock{TwoSpeeds(100000, 0.0, 1.0)};
    Delay delay([&] { return clock.read(); });
    delay.CalibrateDelay();
    EXPECT_TRUE(delay.DelayCalibrated);
    EXPECT_GE(delay.LoopCount, 1);
}

TEST(DelayMs, SystemClockPausesAreNeverShort) {
    // The real clock: a handful of short pauses, each at least as long as asked. (How
    // close to nominal they stay is bench_delay's business.)
    Delay delay;
    delay.CalibrateDelay();
    EXPECT_GT(delay.clockResolution(), 0.0);
    EXPECT_LE(delay.clockResolution(), 1e-5);
    for (float ms : {0.01f, 0.1f, 0.5f}) {
        const double start = MonotonicSeconds();
        delay.DelayMs(float{ms});
        EXPECT_GE(MonotonicSeconds() - start, ms / 1000.0) << ms;
    }
}

}  // namespace
}  // namespace gyro
