// The simulated sensor's alarms set up with the level codes the alarm window writes: the
// alarm bits of Status at every range and source, and the indicator on its I/O line.

#include <gtest/gtest.h>

#include "SimBus.h"
#include "device/AlarmLevels.h"
#include "device/RegisterTable.h"

namespace gyro::sim::testing {
namespace {

using alarm::AlarmMagnitude;
using alarm::Level2Bits;

constexpr int kGyro = 2, kTemp = 4;

SensorOptions Turning(double rate) {
    SensorOptions o = idealOptions();
    o.profile = {RateProfile::Kind::Constant, rate, 0, 0};
    return o;
}

// Level codes as the window computes them at the sensor's present range.
std::uint16_t Magnitude(SimBus& bus, int position, double level, bool greater) {
    RegisterTable table;
    table[reg::Gyro_Out].scale = static_cast<float>(bus.lsb());
    return static_cast<std::uint16_t>(AlarmMagnitude(Level2Bits(table, level, position), greater));
}

bool AlarmSet(SimBus& bus, std::uint16_t flag) {
    bus.rates(SimBus::kSettle);
    return (bus.read(addr::Status) & flag) != 0;
}

TEST(SimAlarmLevels, GyroLevelsFireAtEveryRange) {
    struct Case {
        std::uint16_t range;  // Sens_Avg bits 10..8
        double rate, level;
        bool greater, fires;
    };
    const Case cases[] = {
        {0x0400, 150, 100, true, true},
        {0x0400, 50, 100, true, false},
        {0x0400, -150, -100, false, true},
        {0x0400, 0, -100, false, false},
        {0x0200, 150, 100, true, true},
        {0x0200, 50, 100, true, false},
        {0x0100, 120, 100, true, true},
        {0x0100, 80, 100, true, false},
        // Beyond what the narrow ranges hold: the extreme code, which a rate at rest never
        // passes (a wrapped code would read as a small negative rate and fire at rest).
        {0x0100, 0, 600, true, false},
        {0x0200, 0, 600, true, false},
        {0x0100, 0, -600, false, false},
        {0x0100, 200, 600, true, false},
    };
    for (const Case& c : cases) {
        SimBus bus(Turning(c.rate));
        bus.write(addr::Sens_Avg, c.range | 0x0002);
        bus.write(addr::Alm_Ctrl, 0x0200);  // alarm 1: gyro
        bus.write(addr::Alm_Mag1, Magnitude(bus, kGyro, c.level, c.greater));
        EXPECT_EQ(AlarmSet(bus, status::Alarm1), c.fires)
            << "range " << c.range << " rate " << c.rate << " level " << c.level;
    }
}

TEST(SimAlarmLevels, TemperatureAndSourceCodes) {
    SimBus bus(Turning(0));             // 25 degC
    bus.write(addr::Alm_Ctrl, 0x6000);  // alarm 2: temperature
    bus.write(addr::Alm_Mag2, Magnitude(bus, kTemp, 10, true));
    EXPECT_TRUE(AlarmSet(bus, status::Alarm2));
    bus.write(addr::Alm_Mag2, Magnitude(bus, kTemp, 10, false));
    EXPECT_FALSE(AlarmSet(bus, status::Alarm2));
    bus.write(addr::Alm_Mag2, Magnitude(bus, kTemp, 40, false));
    EXPECT_TRUE(AlarmSet(bus, status::Alarm2));
    bus.write(addr::Alm_Ctrl, 0x7000);  // code 7: no source
    EXPECT_FALSE(AlarmSet(bus, status::Alarm2));
    bus.write(addr::Alm_Ctrl, 0x0000);
    EXPECT_FALSE(AlarmSet(bus, status::Alarm2));
}

TEST(SimAlarmLevels, FollowsTheRateAsItChanges) {
    SimBus bus(Turning(150));
    bus.write(addr::Alm_Ctrl, 0x0200);
    bus.write(addr::Alm_Mag1, Magnitude(bus, kGyro, 100, true));
    EXPECT_TRUE(AlarmSet(bus, status::Alarm1));
    bus.sensor.setRateProfile({RateProfile::Kind::Constant, 0, 0, 0});
    EXPECT_FALSE(AlarmSet(bus, status::Alarm1));
    bus.sensor.setRateProfile({RateProfile::Kind::Sine, 0, 150, 1});
    bool seen = false, cleared = false;
    for (int i = 0; i < 512; ++i) {
        bus.rates(1);
        const bool set = bus.read(addr::Status) & status::Alarm1;
        seen = seen || set;
        cleared = cleared || (seen && !set);
    }
    EXPECT_TRUE(seen);
    EXPECT_TRUE(cleared);
}

TEST(SimAlarmIndicator, DrivesTheChosenLineWithTheChosenPolarity) {
    struct Case {
        std::uint16_t bits;  // Alm_Ctrl 2..0
        double rate;
        std::optional<bool> line0, line1;
    };
    const Case cases[] = {
        {0b111, 150, std::nullopt, true},         {0b111, 0, std::nullopt, false},
        {0b101, 150, std::nullopt, false},        {0b101, 0, std::nullopt, true},
        {0b110, 150, true, std::nullopt},         {0b100, 150, false, std::nullopt},
        {0b011, 150, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SimBus bus(Turning(c.rate));
        bus.write(addr::Alm_Ctrl, 0x0200 | c.bits);
        bus.write(addr::Alm_Mag1, Magnitude(bus, kGyro, 100, true));
        bus.rates(SimBus::kSettle);
        EXPECT_EQ(bus.sensor.alarmLineLevel(0), c.line0) << c.bits << " " << c.rate;
        EXPECT_EQ(bus.sensor.alarmLineLevel(1), c.line1) << c.bits << " " << c.rate;
    }
}

}  // namespace
}  // namespace gyro::sim::testing
