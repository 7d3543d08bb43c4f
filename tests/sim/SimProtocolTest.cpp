// Frames, the register file, commands, flash, power-down and the bus faults.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

#include "SimBus.h"

namespace gyro::sim::testing {
namespace {

// Checks the simulated sensor at the level of 16-bit frames, both raw and through the SimBus
// helpers: field masks, read-only words, flags that a read clears, commands, flash, sleep and line
// faults. Each test builds its own SimBus, so registers start from their defaults and the clock
// from 100 s. Time is moved by hand, and the next access picks up the samples that have fallen
// due. Tests of measured values therefore write first, then advance the clock, then read.
TEST(SimFrames, ReadAnswerArrivesDuringTheNextFrame) {
    SimBus bus;
    EXPECT_EQ(bus.sensor.transfer(addr::Prod_ID << 8), 0x0000)
        << "first frame: empty shift register";
    EXPECT_EQ(bus.sensor.pendingMiso(), 24715);
    EXPECT_EQ(bus.sensor.transfer(addr::Serial_Num << 8), 24715);
    // A write frame has the top bit set, the address in the next seven bits and one data byte
    // below. It still shifts out the answer to the read before it, so a read can be followed at
    // once by a write without losing its result.
    EXPECT_EQ(bus.sensor.transfer(0x8000 | (addr::Alm_Mag1 << 8) | 0x12),
              bus.sensor.peek(addr::Serial_Num));
    EXPECT_EQ(bus.sensor.transfer(0x0000), 0x0000) << "the frame after a write";
}

TEST(SimFrames, OddAddressReadsTheWordThatContainsIt) {
    SimBus bus;
    // Even and odd address name the two halves of one word, the same pairing SimBus::write relies
    // on when it sends the high byte to address + 1.
    EXPECT_EQ(bus.read(addr::Prod_ID + 1), 24715);
}

TEST(SimFrames, AbortedFrameChangesNothing) {
    SimBus bus;
    bus.sensor.transfer(addr::Prod_ID << 8);
    bus.sensor.abortFrame();
    // The answer must stay in the shift register after the abort, so that the next complete frame
    // still delivers it.
    EXPECT_EQ(bus.sensor.pendingMiso(), 24715);
    EXPECT_EQ(bus.sensor.transfer(0), 24715);
}

TEST(SimFrames, ModelNumberFollowsTheOptions) {
    SensorOptions o;
    o.model = 24710;
    SimBus bus(o);
    EXPECT_EQ(bus.read(addr::Prod_ID), 24710);
}

// One write and the word expected back once the register has dropped the bits it does not hold, as
// in 0xF123 written to a 12-bit register and read as 0x0123.
struct WriteCase {
    std::uint8_t address;
    std::uint16_t written;
    std::uint16_t readBack;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing parameter.
// The address is cast to int because a uint8_t would be streamed as a character.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << "address " << int(c.address) << " value " << c.written;
}

class SimRegisterWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(SimRegisterWrite, ByteFramesWriteMaskedFields) {
    SimBus bus;
    const WriteCase c = GetParam();
    // Two byte frames are sent, high half first, so the case also covers joining the halves into
    // one word before the mask shows in the read.
    bus.write(c.address, c.written);
    EXPECT_EQ(bus.read(c.address), c.readBack);
}

// The written values set bits outside the field wherever a mask is tested: 0xFF82 keeps its low 11
// bits and gives 0x0782. Read-only words must keep their earlier value, and Command gets 0 so that
// no command bit is set.
INSTANTIATE_TEST_SUITE_P(Registers, SimRegisterWrite,
                         ::testing::Values(WriteCase{addr::GYRO_OFST, 0xF123, 0x0123},   // 12 bits
                                           WriteCase{addr::GYRO_OFST, 0xF800, 0x0800},   // -2048
                                           WriteCase{addr::GYRO_SCALE, 0xFFFF, 0x0FFF},  // 12 bits
                                           WriteCase{addr::Alm_Mag1, 0x8F99, 0x8F99},   // full word
                                           WriteCase{addr::Alm_Smpl2, 0x1234, 0x0034},  // 8 bits
                                           WriteCase{addr::Gpio_Ctrl, 0xFFFF, 0x03FF},  // 10 bits
                                           WriteCase{addr::Msc_Ctrl, 0xF107, 0x0107},   // 12 bits
                                           WriteCase{addr::Smpl_Prd, 0x1204, 0x0004},   // one byte
                                           WriteCase{addr::Sens_Avg, 0xFF82, 0x0782},   // 11 bits
                                           WriteCase{addr::CalWord, 0xBEEF, 0xBEEF},
                                           WriteCase{addr::Prod_ID, 0x1234, 24715},     // read-only
                                           WriteCase{addr::Endurance, 0x1234, 0x0000},  // read-only
                                           WriteCase{addr::Command, 0x0000,
                                                     0x0000}));  // write-only, reads 0

TEST(SimRegisters, FactoryDefaults) {
    SimBus bus;
    // 0x0800 is a gain of one; the scale test in SimSignalTest.cpp gets 1.5 from 0x0C00.
    EXPECT_EQ(bus.read(addr::GYRO_SCALE), 0x0800);
    EXPECT_EQ(bus.read(addr::GYRO_OFST), 0x0000);
    EXPECT_EQ(bus.read(addr::Sens_Avg), 0x0402);
    EXPECT_EQ(bus.read(addr::Smpl_Prd), 0x0001);
    EXPECT_EQ(bus.read(addr::Endurance), 0);
    EXPECT_EQ(bus.read(addr::Status), 0);
}

TEST(SimRegisters, WriteToUnusedAddressFlagsStatusUntilRead) {
    SimBus bus;
    bus.write(100, 0x1234);
    // SimBus::read sends the request twice and returns the answer to the first, so the flag is
    // seen here although that same read clears it. The second expectation depends on this one
    // having run.
    EXPECT_EQ(bus.read(addr::Status) & status::SpiWrite, status::SpiWrite);
    EXPECT_EQ(bus.read(addr::Status) & status::SpiWrite, 0);
}

TEST(SimRegisters, NewDataFlagSetBySampleAndClearedByRead) {
    SimBus bus(idealOptions());
    EXPECT_EQ(bus.read(addr::Gyro_Out) & 0x8000, 0) << "no sample yet";
    bus.clock.advance(bus.sensor.samplePeriod());
    // One sample raises the flag in all five output words, and each word clears its own: reading
    // Supply_Out must leave Gyro_Out still marked as new.
    for (std::uint8_t a :
         {addr::Supply_Out, addr::Gyro_Out, addr::Aux_ADC, addr::Temp_Out, addr::ANGL_OUT}) {
        EXPECT_EQ(bus.read(a) & 0x8000, 0x8000) << int(a);
        EXPECT_EQ(bus.read(a) & 0x8000, 0) << int(a);
    }
    bus.clock.advance(bus.sensor.samplePeriod());
    EXPECT_EQ(bus.read(addr::Gyro_Out) & 0x8000, 0x8000);
}

TEST(SimCommands, AutoNullBringsTheMeanRateNearZero) {
    SensorOptions o;  // full noise model
    o.profile = {RateProfile::Kind::Constant, 3.0, 0, 0};
    SimBus bus(o);
    EXPECT_GT(std::abs(bus.meanRate(512)), 2.0);
    bus.write(addr::Command, command::AutoNull);
    // The offset is a 12-bit two's complement number in steps of 0.018315 deg/s, so cancelling 3
    // deg/s takes about -164 counts. The wide tolerance leaves room for the sensor's own bias,
    // which the command nulls as well.
    const std::int32_t ofst = signExtend(bus.read(addr::GYRO_OFST), 12);
    EXPECT_NEAR(ofst * 0.018315, -3.0, 1.0);
    EXPECT_NEAR(bus.meanRate(512), 0.0, 0.1);

    // Moves the scale off its default so that the restore has something to undo; the offset is
    // already non-zero from the auto-null.
    bus.write(addr::GYRO_SCALE, 0x0900);
    bus.write(addr::Command, command::FactoryRestore);
    EXPECT_EQ(bus.read(addr::GYRO_OFST), 0x0000);
    EXPECT_EQ(bus.read(addr::GYRO_SCALE), 0x0800);
}

TEST(SimCommands, DacLatchFeedsTheAuxAdc) {
    SimBus bus(idealOptions());
    bus.write(addr::Aux_DAC, 2047);  // 1.2497 V
    bus.clock.advance(0.01);
    EXPECT_EQ(bus.read(addr::Aux_ADC) & 0x0FFF, 0) << "not latched yet";
    bus.write(addr::Command, command::LatchDac);
    bus.clock.advance(0.01);
    // 2047 of 4095 steps over 2.5 V is 1.2497 V, which the ADC reports as about 2045 counts of
    // 0.611 mV. The new value needs both the latch command and a later sample.
    EXPECT_NEAR(bus.read(addr::Aux_ADC) & 0x0FFF, 2047 / 4095.0 * 2.5 / 0.000611, 1.0);
}

TEST(SimFlash, FlashUpdateSurvivesPowerCycleOtherRegistersReset) {
    SimBus bus(idealOptions());
    bus.write(addr::GYRO_OFST, 100);
    bus.write(addr::Smpl_Prd, 4);
    bus.write(addr::Msc_Ctrl, 0x0105);
    bus.write(addr::Command, command::FlashUpdate);
    // Written after the flash update, so these values live in the registers alone and must be gone
    // after the power cycle; the offset must return to 100, not 200.
    bus.write(addr::GYRO_OFST, 200);
    bus.write(addr::Alm_Mag1, 5);
    bus.write(addr::ANGL_OUT, 77);

    bus.sensor.powerCycle();
    EXPECT_EQ(bus.read(addr::GYRO_OFST), 100);
    EXPECT_EQ(bus.read(addr::Smpl_Prd), 4);
    EXPECT_EQ(bus.read(addr::Msc_Ctrl), 0x0005) << "self-test is not kept";
    EXPECT_EQ(bus.read(addr::Alm_Mag1), 0);
    EXPECT_EQ(bus.read(addr::ANGL_OUT), 0);
    EXPECT_EQ(bus.read(addr::Endurance), 1);
}

TEST(SimFlash, FlashFileCarriesFlashToANewSensor) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("gyro-sim-flash-" +
                       std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt");
    // A file left by an earlier run would be loaded as flash and spoil the Endurance count
    // expected below.
    std::filesystem::remove(path);
    SensorOptions o = idealOptions();
    o.flashFile = path.string();
    {
        SimBus bus(o);
        bus.write(addr::Sens_Avg, 0x0283);
        bus.write(addr::Command, command::FlashUpdate);
        bus.write(addr::Command, command::FlashUpdate);
        EXPECT_EQ(bus.read(addr::Status) & status::ControlWriteFail, 0);
    }
    // The first sensor has been destroyed at the end of its scope, so the file is the one way the
    // settings and the count of two updates can reach this one.
    SimBus again(o);
    EXPECT_EQ(again.read(addr::Sens_Avg), 0x0283);
    EXPECT_EQ(again.read(addr::Endurance), 2);
    std::filesystem::remove(path);
}

TEST(SimFlash, UnwritableFlashFileSetsControlWriteFlag) {
    SensorOptions o = idealOptions();
    // The directory does not exist, so the file cannot be created, and the failure has to show up
    // in Status.
    o.flashFile = "/nonexistent-dir/flash.txt";
    SimBus bus(o);
    bus.write(addr::Command, command::FlashUpdate);
    EXPECT_EQ(bus.read(addr::Status) & status::ControlWriteFail, status::ControlWriteFail);
}

TEST(SimPower, PowerDownGivesNoAnswerForHalfSecondSteps) {
    SimBus bus(idealOptions());
    // Three steps of 0.5 s give 1.5 s of sleep, so the test looks just before the end, at 1.49 s,
    // and exactly at it.
    bus.write(addr::Pwr_Mde, 3);
    const double start = bus.clock.now();
    const auto samples = bus.sensor.sampleCount();
    EXPECT_TRUE(bus.sensor.asleep());
    bus.clock.set(start + 1.49);
    EXPECT_EQ(bus.read(addr::Prod_ID), 0xFFFF);
    bus.write(addr::GYRO_OFST, 0x0123);  // ignored while asleep
    EXPECT_EQ(bus.sensor.sampleCount(), samples);

    bus.clock.set(start + 1.5);
    EXPECT_FALSE(bus.sensor.asleep());
    EXPECT_EQ(bus.read(addr::Prod_ID), 24715);
    // Shows that the write sent during sleep was dropped, not held back until waking.
    EXPECT_EQ(bus.read(addr::GYRO_OFST), 0);
    EXPECT_EQ(bus.read(addr::Pwr_Mde), 0);
    bus.clock.advance(0.1);
    EXPECT_EQ(bus.read(addr::Gyro_Out) & 0x8000, 0x8000) << "sampling resumed";
}

TEST(SimPower, PowerDownZeroDoesNotSleep) {
    SimBus bus;
    bus.write(addr::Pwr_Mde, 0);
    EXPECT_FALSE(bus.sensor.asleep());
    EXPECT_EQ(bus.read(addr::Prod_ID), 24715);
}

TEST(SimFaults, AbsentSensorAnswersStuckWordsAndHearsNothing) {
    SimBus bus;
    bus.sensor.setAbsent(Absence::MisoHigh);
    EXPECT_EQ(bus.read(addr::Prod_ID), 0xFFFF);
    bus.sensor.setAbsent(Absence::MisoLow);
    EXPECT_EQ(bus.read(addr::Prod_ID), 0x0000);
    // Sent while the sensor is absent; the offset still reading 0 once it is back proves the write
    // never arrived.
    bus.write(addr::GYRO_OFST, 0x0055);
    bus.sensor.setAbsent(Absence::None);
    EXPECT_EQ(bus.read(addr::Prod_ID), 24715);
    EXPECT_EQ(bus.read(addr::GYRO_OFST), 0);
}

TEST(SimFaults, SupplyLowReadsLowAndRaisesTheFlags) {
    SimBus bus(idealOptions());
    bus.clock.advance(0.01);
    // The tolerance is slightly more than one count of 1.83 mV; 5 V is about 2732 counts.
    EXPECT_NEAR((bus.read(addr::Supply_Out) & 0x0FFF) * 0.00183, 5.0, 0.002);
    EXPECT_EQ(bus.read(addr::Status), 0);

    bus.sensor.setSupplyLow(true);
    // The supply is measured when a sample is taken, so a changed fault setting needs a fresh
    // sample before the output and flags follow it.
    bus.clock.advance(0.01);
    const std::uint16_t supply = bus.read(addr::Supply_Out);
    EXPECT_NEAR((supply & 0x0FFF) * 0.00183, 2.4, 0.002);
    EXPECT_EQ(supply & 0x4000, 0x4000) << "error flag of the output word";
    EXPECT_EQ(bus.read(addr::Status) & status::SupplyLow, status::SupplyLow);

    bus.sensor.setSupplyLow(false);
    bus.clock.advance(0.01);
    EXPECT_EQ(bus.read(addr::Status), 0);
}

}  // namespace
}  // namespace gyro::sim::testing
