// Sampling, the rate path (range, filter, offset, scale, self-test), the angle,
// the noise model and the alarms.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "SimBus.h"

namespace gyro::sim::testing {
namespace {

// Feeds the sensor known rates and compares the outputs, angle and Status flags with values worked
// out by hand. Signal tests start from idealOptions, with a constant or sine rate where one is
// needed, while the noise tests use whiteOnly so that white noise is what they measure. The usual
// order is to set registers through SimBus, advance the clock by one or more sample periods, and
// then read. Sens_Avg sets the size of an output count, so SimBus::rates asks for it anew on each
// call.
SensorOptions constantRate(double rate) {
    SensorOptions o = idealOptions();
    o.profile = {RateProfile::Kind::Constant, rate, 0, 0};
    return o;
}

// A Smpl_Prd value and its period in seconds. The low seven bits plus one multiply a base of
// 0.001953 s, or of 0.06054 s when bit 7 is set: 0x04 gives 5 * 0.001953 = 9.765 ms. The value 0
// stands apart and gives 1/2048 s.
struct RateCase {
    std::uint16_t smplPrd;
    double period;
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << "Smpl_Prd " << c.smplPrd;
}

class SimSampleRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(SimSampleRate, SamplesFallDueAtTheSetPeriod) {
    SimBus bus(idealOptions());
    const RateCase c = GetParam();
    bus.write(addr::Smpl_Prd, c.smplPrd);
    EXPECT_DOUBLE_EQ(bus.sensor.samplePeriod(), c.period);
    const auto before = bus.sensor.sampleCount();
    // Stopping half a period past the hundredth sample keeps rounding from deciding the count. The
    // next steps reach 100.99 and 101.01 periods, which pins the due time to within a hundredth of
    // a period.
    bus.clock.advance(100.5 * c.period);
    // No frame is sent here, so the samples that are due have to be run explicitly before the
    // count is read.
    bus.sensor.catchUp();
    EXPECT_EQ(bus.sensor.sampleCount() - before, 100u);
    bus.clock.advance(0.49 * c.period);
    bus.sensor.catchUp();
    EXPECT_EQ(bus.sensor.sampleCount() - before, 100u);
    bus.clock.advance(0.02 * c.period);
    bus.sensor.catchUp();
    EXPECT_EQ(bus.sensor.sampleCount() - before, 101u);
}

INSTANTIATE_TEST_SUITE_P(Periods, SimSampleRate,
                         ::testing::Values(RateCase{0x00, 1.0 / 2048},    // fastest
                                           RateCase{0x01, 2 * 0.001953},  // 256 SPS
                                           RateCase{0x04, 5 * 0.001953},  // 102.4 SPS
                                           RateCase{0x7F, 128 * 0.001953},
                                           RateCase{0x81, 2 * 0.06054},
                                           RateCase{0xFF, 128 * 0.06054}));  // slowest

TEST(SimSampling, LongGapStaysCheapAndKeepsCount) {
    SimBus bus;
    const auto before = bus.sensor.sampleCount();
    bus.clock.advance(10 * 3600.0);
    EXPECT_EQ(bus.read(addr::Gyro_Out) & 0x8000, 0x8000);
    // Some 9.2 million samples at the default 3.906 ms. The small addend keeps a quotient that
    // lands just under a whole number from being cut to the one below.
    const auto due = static_cast<std::uint64_t>(10 * 3600.0 / bus.sensor.samplePeriod() + 1e-9);
    EXPECT_EQ(bus.sensor.sampleCount() - before, due);
    // The temperature is a signed 12-bit count of 0.1454 degrees around 25, so 28 degrees is about
    // 21 counts; signExtend ignores the flag bits above the field.
    EXPECT_NEAR(signExtend(bus.read(addr::Temp_Out), 12) * 0.1454139 + 25, 28.0, 1.0)
        << "self-heated";
}

TEST(SimSampling, LowPowerModeAbovePeriodNine) {
    SimBus bus;
    // 9 and 10 are the two sides of the switch, so a shift of the limit by one fails here.
    bus.write(addr::Smpl_Prd, 9);
    EXPECT_FALSE(bus.sensor.lowPowerMode());
    bus.write(addr::Smpl_Prd, 10);
    EXPECT_TRUE(bus.sensor.lowPowerMode());
}

// Bits 8 to 10 of sensAvg choose the range; lsb is the size of one output count in deg/s, matching
// SimBus::lsb.
struct RangeCase {
    std::uint16_t sensAvg;
    double lsb;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << "Sens_Avg " << c.sensAvg;
}

class SimRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(SimRange, RangeSetsTheOutputScaleAndClips) {
    const RangeCase c = GetParam();
    {
        SimBus bus(constantRate(50.0));
        bus.write(addr::Sens_Avg, c.sensAvg);
        bus.clock.advance(0.1);
        // At 0.07326 deg/s per count, 50 deg/s is 682.5 counts. The tolerance is half a count for
        // rounding plus a little slack.
        EXPECT_NEAR(signExtend(bus.read(addr::Gyro_Out), 14), 50.0 / c.lsb, 0.51);
        EXPECT_EQ(bus.read(addr::Status) & status::GyroOverRange, 0);
    }
    // -700 deg/s is beyond even the widest range, where it would be about -9555 counts, so the
    // output must stop at the 14-bit minimum in all three cases.
    SimBus bus(constantRate(-700.0));
    bus.write(addr::Sens_Avg, c.sensAvg);
    bus.clock.advance(0.1);
    EXPECT_EQ(signExtend(bus.read(addr::Gyro_Out), 14), -8192);
    EXPECT_EQ(bus.read(addr::Status) & status::GyroOverRange, status::GyroOverRange);
}

INSTANTIATE_TEST_SUITE_P(Ranges, SimRange,
                         ::testing::Values(RangeCase{0x0400, 0.07326}, RangeCase{0x0200, 0.03663},
                                           RangeCase{0x0100, 0.018315}));

TEST(SimFilter, MovingAverageLowersNoiseBySquareRootOfTaps) {
    SimBus bus(whiteOnly());
    bus.write(addr::Sens_Avg, kWideBandTaps1);
    const double single = stddev(bus.rates(4096));
    bus.write(addr::Sens_Avg, kWideBandTaps1 | 4);  // 16 taps
    // These readings are thrown away because the first averages after the change do not yet hold
    // 16 samples taken under the new setting.
    bus.rates(32);                                  // fill the filter
    const double averaged = stddev(bus.rates(4096));
    // Averaging 16 independent samples divides the standard deviation by the square root of 16,
    // which is 4.
    EXPECT_NEAR(single / averaged, 4.0, 0.5);
}

TEST(SimFilter, NarrowBandwidthLowersSampleNoise) {
    SimBus bus(whiteOnly());
    bus.write(addr::Sens_Avg, kWideBandTaps1);
    const double wide = stddev(bus.rates(2048));
    // Clears the bandwidth bit alone, so range and tap count stay equal and the drop in noise
    // comes from the bandwidth.
    bus.write(addr::Sens_Avg, kWideBandTaps1 & ~0x80);  // 50 Hz
    const double narrow = stddev(bus.rates(2048));
    EXPECT_LT(narrow, 0.85 * wide);
}

// A noise density in deg/s per root hertz, and the Smpl_Prd setting at which it is sampled.
struct DensityCase {
    double density;
    std::uint16_t smplPrd;
};

void PrintTo(const DensityCase& c, std::ostream* os) {
    *os << "density " << c.density << " Smpl_Prd " << c.smplPrd;
}

class SimWhiteNoise : public ::testing::TestWithParam<DensityCase> {};

TEST_P(SimWhiteNoise, SampleNoiseMatchesTheDensity) {
    const DensityCase c = GetParam();
    SimBus bus(whiteOnly(c.density));
    bus.write(addr::Sens_Avg, kWideBandTaps1);
    bus.write(addr::Smpl_Prd, c.smplPrd);
    // Noise per sample is the density times the square root of the sample rate: 0.05 at 256 SPS
    // gives 0.8 deg/s, and 0.506 at 102.4 SPS. The period has to be read after Smpl_Prd is
    // written.
    const double expected = c.density * std::sqrt(1.0 / bus.sensor.samplePeriod());
    // Over 4096 samples a standard deviation scatters by about 1.1 percent, so 6 percent leaves a
    // margin of more than five times that.
    EXPECT_NEAR(stddev(bus.rates(4096)), expected, 0.06 * expected);
}

INSTANTIATE_TEST_SUITE_P(Densities, SimWhiteNoise,
                         ::testing::Values(DensityCase{0.05, 0x01}, DensityCase{0.05, 0x04},
                                           DensityCase{0.2, 0x01}));

TEST(SimRatePath, OffsetAddedAndScaleApplied) {
    SimBus bus(constantRate(20.0));
    bus.write(addr::GYRO_OFST, 100);  // +1.8315 deg/s
    EXPECT_NEAR(bus.meanRate(8), 21.8315, 0.04);
    // -100 in 12-bit two's complement is 0x0F9C.
    bus.write(addr::GYRO_OFST, static_cast<std::uint16_t>(-100) & 0x0FFF);
    EXPECT_NEAR(bus.meanRate(8), 18.1685, 0.04);
    bus.write(addr::GYRO_SCALE, 0x0C00);  // gain 1.5
    // The gain acts before the offset: 20 * 1.5 - 1.8315 = 28.1685. Scaling the sum instead would
    // give about 27.25.
    EXPECT_NEAR(bus.meanRate(8), 28.1685, 0.04);
}

TEST(SimRatePath, SelfTestAddsItsDeflection) {
    SimBus bus(idealOptions());
    const double off = bus.meanRate(8);
    bus.write(addr::Msc_Ctrl, 0x0100);
    // The deflection is taken as a difference from the rate at rest, so a constant offset in both
    // means cancels out.
    EXPECT_NEAR(bus.meanRate(8) - off, 40.0, 0.04);
    EXPECT_EQ(bus.read(addr::Status), 0);

    bus.sensor.setSelfTestFault(true);
    // With the fault set, the self-test bit is still on but the deflection is missing, and that is
    // what raises the flag.
    EXPECT_NEAR(bus.meanRate(8) - off, 0.0, 0.04);
    EXPECT_EQ(bus.read(addr::Status) & status::SelfTestFail, status::SelfTestFail);
    bus.write(addr::Msc_Ctrl, 0x0000);
    bus.clock.advance(0.01);
    EXPECT_EQ(bus.read(addr::Status), 0);
}

TEST(SimAngle, IntegratesWrapsAndCanBeSet) {
    SimBus bus(constantRate(10.0));
    bus.rates(512);  // 2 s
    const double seconds = 512 * bus.sensor.samplePeriod();
    EXPECT_NEAR((bus.read(addr::ANGL_OUT) & 0x3FFF) * 0.03663, 10.0 * seconds, 0.1);

    bus.write(addr::ANGL_OUT, 0x1000);
    EXPECT_EQ(bus.read(addr::ANGL_OUT), 0x1000);
    bus.rates(1);
    // 0x1000 is about 150.04 degrees, and one sample at 10 deg/s adds 0.039, roughly one count.
    // The angle goes on from the written value.
    EXPECT_NEAR((bus.read(addr::ANGL_OUT) & 0x3FFF) * 0.03663, 0x1000 * 0.03663 + 0.039, 0.04);

    SimBus fast(constantRate(300.0));
    fast.rates(768);  // 3 s: 900 degrees
    const double turned = 300.0 * 768 * fast.sensor.samplePeriod();
    // The angle has 14 bits of 0.03663 degrees, so it wraps at about 600.15 degrees, not at 360;
    // 899.94 degrees turned read as about 299.8.
    const double wrap = 16384 * 0.03663;
    EXPECT_NEAR((fast.read(addr::ANGL_OUT) & 0x3FFF) * 0.03663, std::fmod(turned, wrap), 0.2);
}

TEST(SimAlarms, LevelAlarmsFollowSourceAndPolarity) {
    SimBus bus(constantRate(100.0));
    const std::uint16_t level = 682;    // 50 deg/s at the widest range
    bus.write(addr::Alm_Ctrl, 0x0200);  // alarm 1: gyro
    // Bit 15 of the level selects greater than, and without it the alarm means less than. At 100
    // deg/s the rate is about 1365 counts, so the first setting fires and the second does not.
    bus.write(addr::Alm_Mag1, 0x8000 | level);
    bus.clock.advance(0.01);
    EXPECT_EQ(bus.read(addr::Status) & status::Alarm1, status::Alarm1);
    EXPECT_EQ(bus.read(addr::Gyro_Out) & 0x4000, 0x4000);
    bus.write(addr::Alm_Mag1, level);  // less than
    bus.clock.advance(0.01);
    EXPECT_EQ(bus.read(addr::Status), 0);

    bus.write(addr::Alm_Ctrl, 0x1000);  // alarm 2: supply, alarm 1 off
    bus.write(addr::Alm_Mag2, 1639);    // less than 3 V
    bus.clock.advance(0.01);
    EXPECT_EQ(bus.read(addr::Status), 0);
    bus.sensor.setSupplyLow(true);
    bus.clock.advance(0.01);
    // The whole word is compared, so alarm 1 must stay silent now that its source is off. The low
    // supply of 2.4 V is under the 3 V level and raises its own flag as well.
    EXPECT_EQ(bus.read(addr::Status), status::Alarm2 | status::SupplyLow);
}

TEST(SimAlarms, SampleCountAveragesBeforeTheLevelTest) {
    SensorOptions o = idealOptions();
    o.profile = {RateProfile::Kind::Sine, 0, 100.0, 2.0};
    SimBus bus(o);
    bus.write(addr::Alm_Ctrl, 0x0200);
    bus.write(addr::Alm_Mag1, 0x8000 | 682);  // greater than 50 deg/s
    bool seen = false;
    // 256 samples cover two periods of the sine, and Status is read after each one so that a short
    // crossing is not missed.
    for (int i = 0; i < 256; ++i) {
        bus.rates(1);
        seen = seen || (bus.read(addr::Status) & status::Alarm1);
    }
    EXPECT_TRUE(seen);
    // 128 samples of 3.906 ms last 0.5 s, one period at 2 Hz, so the average stays near zero
    // although the peaks reach 100 deg/s.
    bus.write(addr::Alm_Smpl1, 128);  // one whole period of the sine
    seen = false;
    for (int i = 0; i < 256; ++i) {
        bus.rates(1);
        seen = seen || (bus.read(addr::Status) & status::Alarm1);
    }
    EXPECT_FALSE(seen);
}

TEST(SimAlarms, RateOfChangeComparesTheChangeOverTheSampleCount) {
    // The steady turn is well above 100 counts but never changes, so an alarm that tested the
    // level would fire in both passes. Within 8 samples the sine can change by about 39 deg/s,
    // over 500 counts.
    for (const bool turning : {false, true}) {
        SensorOptions o = idealOptions();
        o.profile = turning ? RateProfile{RateProfile::Kind::Sine, 0, 100.0, 2.0}
                            : RateProfile{RateProfile::Kind::Constant, 100.0, 0, 0};
        SimBus bus(o);
        bus.write(addr::Alm_Ctrl, 0x8000 | 0x2000);  // alarm 2: gyro, rate of change
        bus.write(addr::Alm_Smpl2, 8);
        bus.write(addr::Alm_Mag2, 0x8000 | 100);  // change above 100 LSB
        bool seen = false;
        for (int i = 0; i < 256; ++i) {
            bus.rates(1);
            seen = seen || (bus.read(addr::Status) & status::Alarm2);
        }
        EXPECT_EQ(seen, turning);
    }
}

}  // namespace
}  // namespace gyro::sim::testing
