// Determinism for a seed and the saved "powered board".

#include <gtest/gtest.h>

#include <vector>

#include "SimBus.h"

namespace gyro::sim::testing {
namespace {

// A fixed mix of reads and writes spread over time.
std::vector<std::uint16_t> run(SimBus& bus, int frames) {
    std::vector<std::uint16_t> words;
    const std::uint8_t reads[] = {addr::Gyro_Out, addr::Temp_Out, addr::Supply_Out, addr::ANGL_OUT,
                                  addr::Status};
    for (int i = 0; i < frames; ++i) {
        // A step of 1.3 ms is shorter than the default sample period, so samples fall due between
        // some reads and not others, and the new-data flags become part of the compared words.
        bus.clock.advance(0.0013);
        // Fires first at frame 50 and then every 97 frames, so the offset changes in the middle of
        // the sequence.
        if (i % 97 == 50) bus.write(addr::Command, command::AutoNull);
        words.push_back(bus.read(reads[i % 5]));
    }
    return words;
}

// Keeps the default noise model and adds a 30 deg/s sine at 0.5 Hz; the seed is what sets two such
// boards apart.
SensorOptions turning(std::uint64_t seed) {
    SensorOptions o;
    o.seed = seed;
    o.profile = {RateProfile::Kind::Sine, 0, 30.0, 0.5};
    return o;
}

TEST(SimDeterminism, SameSeedSameWordsOtherSeedOtherWords) {
    SimBus a(turning(42)), b(turning(42)), c(turning(43));
    const auto wa = run(a, 2000);
    EXPECT_EQ(wa, run(b, 2000));
    EXPECT_NE(wa, run(c, 2000));
    EXPECT_EQ(a.read(addr::Serial_Num), b.read(addr::Serial_Num));
}

TEST(SimDeterminism, PowerCycleRedrawsTheTurnOnBias) {
    SensorOptions o = idealOptions();
    // Gives the otherwise ideal sensor a random bias, which must be drawn again at the power cycle
    // for the means to differ.
    o.turnOnBiasSigma = 0.5;
    SimBus bus(o);
    const double first = bus.meanRate(8);
    bus.sensor.powerCycle();
    EXPECT_NE(bus.meanRate(8), first);
}

TEST(SimState, SaveAndLoadContinueTheSameBoard) {
    SimBus a(turning(5));
    run(a, 500);
    a.write(addr::GYRO_OFST, 0x0123);
    a.write(addr::Command, command::FlashUpdate);
    // Written after the flash update, so it has to travel in the saved registers yet vanish at the
    // power cycle below.
    a.write(addr::Alm_Mag1, 0x8555);
    const std::string saved = a.sensor.saveState();

    SimBus b(turning(99));  // a different part until the state is loaded
    // The saved state holds times on the clock, so both clocks must agree for the two boards to
    // sample at the same moments.
    b.clock.set(a.clock.now());
    ASSERT_TRUE(b.sensor.loadState(saved));
    EXPECT_EQ(b.sensor.saveState(), saved);
    EXPECT_EQ(run(a, 500), run(b, 500));

    b.sensor.powerCycle();
    // The auto-nulls in the run have since replaced the offset register, so 0x0123 can only come
    // from flash.
    EXPECT_EQ(b.read(addr::GYRO_OFST), 0x0123) << "flash came along";
    EXPECT_EQ(b.read(addr::Alm_Mag1), 0);
    EXPECT_EQ(b.read(addr::Endurance), 1);
}

TEST(SimState, SavedWhileAsleepStaysAsleep) {
    SimBus a;
    a.write(addr::Pwr_Mde, 4);  // 2 s
    SimBus b;
    // One second into a sleep of 4 * 0.5 s; the second advance reaches its end.
    b.clock.set(a.clock.now() + 1.0);
    ASSERT_TRUE(b.sensor.loadState(a.sensor.saveState()));
    EXPECT_TRUE(b.sensor.asleep());
    EXPECT_EQ(b.read(addr::Prod_ID), 0xFFFF);
    b.clock.advance(1.0);
    EXPECT_EQ(b.read(addr::Prod_ID), 24715);
}

TEST(SimState, FaultsAreKept) {
    SimBus a;
    a.sensor.setAbsent(Absence::MisoLow);
    a.sensor.setSupplyLow(true);
    SimBus b;
    ASSERT_TRUE(b.sensor.loadState(a.sensor.saveState()));
    EXPECT_EQ(b.sensor.absent(), Absence::MisoLow);
    EXPECT_TRUE(b.sensor.supplyLow());
}

TEST(SimState, UnknownLinesAreSkipped) {
    SimBus a;
    a.write(addr::GYRO_OFST, 0x0042);
    SimBus b;
    ASSERT_TRUE(b.sensor.loadState(a.sensor.saveState() + "someNewerField 1 2 3\n\n"));
    EXPECT_EQ(b.read(addr::GYRO_OFST), 0x0042);
}

TEST(SimState, BrokenTextIsRefusedAndChangesNothing) {
    SimBus bus;
    bus.write(addr::GYRO_OFST, 0x0042);
    const std::string good = bus.sensor.saveState();
    // The longer texts are a valid state with one bad line at the very end, so nothing may be
    // applied until the whole text has been accepted.
    for (const std::string& bad :
         {std::string{}, std::string{"not a state\n"}, good + "reg zz 1\n",
          good + "rates 3 0x1p0\n", good + "rng 0 0 0 0\n", good + "reg 2 10000\n"}) {
        EXPECT_FALSE(bus.sensor.loadState(bad))
            << bad.substr(good.size() < bad.size() ? good.size() : 0);
        EXPECT_EQ(bus.sensor.saveState(), good);
    }
}

TEST(SimState, StateFromAnotherBootStartsAfresh) {
    SimBus a;
    a.clock.set(5000.0);
    a.sensor.powerCycle();
    const std::string saved = a.sensor.saveState();
    // Kept as they are, the saved times would put the next sample about 4900 s away; one period
    // must be enough.
    SimBus b;  // clock at 100 s: the saved times lie ahead
    ASSERT_TRUE(b.sensor.loadState(saved));
    b.clock.advance(b.sensor.samplePeriod());
    EXPECT_EQ(b.read(addr::Gyro_Out) & 0x8000, 0x8000);
}

}  // namespace
}  // namespace gyro::sim::testing
