#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "SimBus.h"
#include "sim/SimAdapter.h"
#include "sim/SimBench.h"

namespace gyro::sim::testing {
namespace {

// Seconds to the next whole multiple of `step` on the bus's clock.
void AdvanceToNext(SimBus& bus, double step) {
    const double now = bus.clock.now();
    bus.clock.advance(std::ceil(now / step + 1e-9) * step - now + 1e-6);
}

TEST(SimBench, StepProfileHoldsEachRateInTurnFromClockZero) {
    SimBus bus(idealOptions());
    RateProfile steps;
    steps.kind = RateProfile::Kind::Steps;
    steps.stepSeconds = 1.0;
    steps.steps = {10.0, -20.0, 30.0};
    bus.sensor.setRateProfile(steps);
    for (int k = 0; k < 4; ++k) {
        AdvanceToNext(bus, 1.0);
        const auto step = static_cast<std::size_t>(std::floor(bus.clock.now())) % 3;
        SCOPED_TRACE(bus.clock.now());
        EXPECT_NEAR(bus.meanRate(20), steps.steps[step], 0.08);  // within one LSB
    }
}

TEST(SimBench, SupplyTemperatureAndRateCountFromTheNextSample) {
    SimBus bus(idealOptions());
    bus.clock.advance(0.1);
    EXPECT_NEAR((bus.read(addr::Supply_Out) & 0x0FFF) * 0.00183, 5.0, 0.002);

    bus.sensor.setSupplyVolts(2.4);
    bus.sensor.setAmbientTemp(60.0);
    RateProfile constant;
    constant.kind = RateProfile::Kind::Constant;
    constant.rate = -50.0;
    bus.sensor.setRateProfile(constant);
    EXPECT_NEAR(bus.meanRate(10), -50.0, 0.08);
    EXPECT_NEAR((bus.read(addr::Supply_Out) & 0x0FFF) * 0.00183, 2.4, 0.002);
    EXPECT_NEAR(signExtend(bus.read(addr::Temp_Out), 12) * 0.1454139 + 25.0, 60.0, 0.1);
    EXPECT_TRUE(bus.read(addr::Status) & status::SupplyLow);

    bus.sensor.setSupplyVolts(5.6);
    bus.clock.advance(0.01);
    const std::uint16_t s = bus.read(addr::Status);
    EXPECT_FALSE(s & status::SupplyLow);
    EXPECT_TRUE(s & status::SupplyHigh);
}

TEST(SimBench, BenchAndPlugsAreKeptInTheStateText) {
    VirtualClock clock{50.0};
    SimSensor sensor(clock, idealOptions());
    BenchSettings bench;
    bench.profile.kind = RateProfile::Kind::Steps;
    bench.profile.stepSeconds = 0.25;
    bench.profile.steps = {1.5, -0.1, 1000.0};
    bench.ambientTemp = -40.0;
    bench.supplyVolts = 3.3;
    bench.absence = Absence::MisoLow;
    bench.selfTestFault = true;
    ASSERT_EQ(ApplyBench(sensor, bench), "");

    SimAdapter adapter(&sensor);
    adapter.addBoard(0, OspreyBoard());
    adapter.addBoard(2, TanagerBoard());
    adapter.setPlugged(2, false);
    const std::string text = sensor.saveState() + adapter.savePlugs();

    SimSensor next(clock, idealOptions());
    ASSERT_TRUE(next.loadState(text));
    EXPECT_EQ(ReadBench(next), bench);
    SimAdapter nextAdapter(&next);
    nextAdapter.addBoard(0, OspreyBoard());
    nextAdapter.addBoard(2, TanagerBoard());
    nextAdapter.loadPlugs(text);
    EXPECT_TRUE(nextAdapter.plugged(0));
    EXPECT_FALSE(nextAdapter.plugged(2));
    EXPECT_FALSE(nextAdapter.plugged(1));  // no board there
    EXPECT_EQ(nextAdapter.open("Ezusb-2"), 0u);

    // The sine and constant forms survive too; a file from before the bench was kept
    // loads with the bench the options give.
    for (const RateProfile& p : {RateProfile{RateProfile::Kind::Sine, 0, 100, 0.5},
                                 RateProfile{RateProfile::Kind::Constant, -7.25, 0, 0}}) {
        sensor.setRateProfile(p);
        ASSERT_TRUE(next.loadState(sensor.saveState()));
        EXPECT_EQ(next.rateProfile(), p);
    }
    std::istringstream lines(sensor.saveState());
    std::string older;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("profile ", 0) && line.rfind("ambient ", 0) && line.rfind("supply ", 0))
            older += line + '\n';
    SensorOptions options = idealOptions();
    options.supplyVolts = 4.9;
    SimSensor old(clock, options);
    ASSERT_TRUE(old.loadState(older));
    EXPECT_EQ(old.supplyVolts(), 4.9);
    EXPECT_EQ(old.rateProfile().kind, RateProfile::Kind::Still);

    // A bench no option could set is refused with the whole file.
    for (const char* bad : {"supply nan", "supply 0x1p+3", "ambient -inf",
                            "profile constant 0x1p+20", "profile steps 0x1p+0 0",
                            "profile sine 0x1p+0", "profile wobble"}) {
        SCOPED_TRACE(bad);
        SimSensor fresh(clock, idealOptions());
        EXPECT_FALSE(fresh.loadState(text + bad + "\n"));
        EXPECT_EQ(ReadBench(fresh), BenchSettings{});
    }

    // Power-up keeps the bench; resetBench returns it to the options'.
    const BenchSettings before = ReadBench(next);
    next.powerCycle();
    EXPECT_EQ(ReadBench(next), before);
    next.resetBench();
    EXPECT_EQ(ReadBench(next), BenchSettings{});
}

TEST(SimBench, ValuesBeyondWhatThePartTakesAreRefusedWithTheLimits) {
    struct Case {
        BenchSettings bench;
        const char* says;
    };
    auto with = [](auto change) {
        BenchSettings b;
        change(b);
        return b;
    };
    const Case cases[] = {
        {with([](BenchSettings& b) { b.supplyVolts = 7.01; }), "0 to 7 V"},
        {with([](BenchSettings& b) { b.supplyVolts = -0.1; }), "0 to 7 V"},
        {with([](BenchSettings& b) { b.supplyVolts = NAN; }), "0 to 7 V"},
        {with([](BenchSettings& b) { b.ambientTemp = 126; }), "-55 to 125 degC"},
        {with([](BenchSettings& b) {
             b.profile = {RateProfile::Kind::Constant, -1001, 0, 0};
         }),
         "-1000 to 1000 deg/s"},
        {with([](BenchSettings& b) {
             b.profile = {RateProfile::Kind::Sine, 0, 10, 1001};
         }),
         "0 to 1000 Hz"},
        {with([](BenchSettings& b) {
             b.profile = {RateProfile::Kind::Sine, 0, -10, 1};
         }),
         "negative"},
        {with([](BenchSettings& b) {
             b.profile.kind = RateProfile::Kind::Steps;
             b.profile.stepSeconds = 1;
         }),
         "1 to 100 step rates"},
        {with([](BenchSettings& b) {
             b.profile.kind = RateProfile::Kind::Steps;
             b.profile.stepSeconds = 0.001;
             b.profile.steps = {1};
         }),
         "0.01 to 86400 s"},
    };
    VirtualClock clock{1.0};
    SimSensor sensor(clock, idealOptions());
    for (const Case& c : cases) {
        const std::string error = ApplyBench(sensor, c.bench);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(ReadBench(sensor), BenchSettings{});  // nothing changed
    }
}

}  // namespace
}  // namespace gyro::sim::testing
