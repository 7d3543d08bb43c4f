#include <gtest/gtest.h>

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

TEST(DelayMs, FirstUncalibratedCallCalibrates) {
    // A clock that makes every measured pause look exactly nominal.
    std::vector<double> ticks{0.0, 0.5, 1.0, 4.0, 4.0, 4.01, 4.01, 4.02, 4.02, 4.03};
    std::size_t i = 0;
    Delay delay([&] { return ticks.at(i++); });
    std::vector<std::int32_t> steps;
    delay.setSpin([&](std::int32_t outer, std::int32_t) { steps.push_back(outer); });
    float ms = 0.01f;
    delay.DelayMs(ms);
    EXPECT_TRUE(delay.DelayCalibrated);
    EXPECT_EQ(delay.LoopCount, 1000);
    // Two measuring pauses (500 ms, 3000 ms), three 10 ms checks, then the caller's own.
    EXPECT_EQ(steps, (std::vector<std::int32_t>{50000, 300000, 1000, 1000, 1000, 1}));
}

// The calibration's arithmetic, with a clock that reports chosen durations.
struct CalibrationCase {
    bool commandLine;
    std::vector<double> durations;  // seconds each measured pause appears to take
    std::int32_t loopCount;
    std::vector<double> checks{0.01, 0.01, 0.01};  // the three 10 ms checks at the end
};

class Calibration : public ::testing::TestWithParam<CalibrationCase> {};

TEST_P(Calibration, FollowsThresholds) {
    const CalibrationCase& c = GetParam();
    std::vector<double> ticks;
    double now = 100.0;
    std::vector<double> all = c.durations;
    all.insert(all.end(), c.checks.begin(), c.checks.end());
    for (double d : all) {
        ticks.push_back(now);
        now += d;
        ticks.push_back(now);
    }
    std::size_t i = 0;
    Delay delay([&] { return ticks.at(i++); });
    delay.setSpin([](std::int32_t, std::int32_t) {});
    delay.CalibrateDelay(c.commandLine);
    EXPECT_EQ(delay.LoopCount, c.loopCount);
    EXPECT_EQ(i, ticks.size());
}

INSTANTIATE_TEST_SUITE_P(Thresholds, Calibration,
                         ::testing::Values(
                             // Nominal machine: 0.5 s then 3 s measured: the count stays.
                             CalibrationCase{false, {0.5, 3.0}, 1000},
                             // Twice as fast: the count doubles, the 3 s check confirms it.
                             CalibrationCase{false, {0.25, 3.0}, 2000},
                             // Command line starts at 200.
                             CalibrationCase{true, {0.5, 3.0}, 200},
                             // Very fast: x40, then still under 0.1 s: x6, then 0.3 s measured.
                             CalibrationCase{false, {0.001, 0.05, 0.3, 3.0}, 400000},
                             // 0.1 exactly is not below 0.1: no third measurement.
                             CalibrationCase{false, {0.1, 3.0}, 5000},
                             // 0.005 held in single precision lies just below 0.005: x40.
                             CalibrationCase{false, {0.005, 0.2, 3.0}, 100000},
                             // Measurements of zero are raised to 0.0005 s and 0.1 s.
                             CalibrationCase{false, {0.0, 0.0, 0.0, 0.0}, 2147483647, {0, 0, 0}},
                             // Short pauses that run faster than the long measurement saw:
                             // the shortest check (8 ms) raises the count by 10/8.
                             CalibrationCase{false, {0.5, 3.0}, 1250, {0.012, 0.008, 0.011}},
                             // Checks that come out long never lower the count.
                             CalibrationCase{false, {0.5, 3.0}, 1000, {0.02, 0.015, 0.03}}));

}  // namespace
}  // namespace gyro
