#include <gtest/gtest.h>

#include "ParallelRegisterPath.h"
#include "sim/SimParallelPort.h"
#include "sim/SimSensor.h"

namespace gyro {
namespace {

// The simulated sensor and the port it sits behind, built before the register path.
struct SimPortParts {
    explicit SimPortParts(std::uint16_t portBase) : port(sensor, portBase) {}
    sim::VirtualClock clock{10.0};
    sim::SimSensor sensor{clock, sim::idealOptions()};
    sim::SimParallelPort port;
};

// Register access over the parallel transport, down to the simulated port and sensor.
struct SimPortBus : SimPortParts, testing::ParallelRegisterPath {
    explicit SimPortBus(std::uint16_t portBase = 0x378, std::uint16_t transportBase = 0x378)
        : SimPortParts(portBase), ParallelRegisterPath(port, transportBase) {}

    std::int32_t read(RegIndex index) {
        regs.ReadReg(index);
        return results.RegValue;
    }
    // Clocks `bits` bits of a frame, most significant first, as the transport does, then
    // drops chip select.
    void partialFrame(std::uint16_t frame, int bits) {
        const std::uint16_t data = port.base();
        port.vbOut(data, 4);
        port.vbOut(data, 5);
        for (int n = 15; n > 15 - bits; --n) {
            const std::uint8_t d = (frame >> n) & 1 ? 0 : 4;
            port.vbOut(data, 7);
            port.vbOut(data, static_cast<std::uint8_t>(d + 3));
            port.vbOut(data, static_cast<std::uint8_t>(d + 1));
            port.vbOut(data, 5);
        }
        port.vbOut(data, 0);
    }
};

TEST(SimParallelPort, WriteThenReadReturnsTheMaskedValue) {
    SimPortBus bus;
    bus.regs.WriteReg(reg::GYRO_OFST, 0x1234);
    EXPECT_EQ(bus.sensor.peek(20) & 0x0FFF, 0x0234);
    EXPECT_EQ(bus.read(reg::GYRO_OFST), 0x0234);
    EXPECT_EQ(bus.port.framesCompleted(), 4u);  // two write frames, the read and its answer
    EXPECT_EQ(bus.port.framesAborted(), 0u);

    // A negative 12-bit offset comes back sign-extended.
    bus.regs.WriteReg(reg::GYRO_OFST, 0xFFFB);
    EXPECT_EQ(bus.read(reg::GYRO_OFST), -5);
    // Every bit position travels both ways: the product ID is the model number.
    EXPECT_EQ(bus.read(reg::Prod_ID), 24715);
}

TEST(SimParallelPort, PartialFrameIsDiscarded) {
    SimPortBus bus;
    bus.regs.WriteReg(reg::GYRO_OFST, 0x0123);
    // A write of 0xFF to address 20, cut one clock short.
    bus.partialFrame(0x94FF, 15);
    EXPECT_EQ(bus.port.framesAborted(), 1u);
    // Chip select up and down with no clock at all is dropped too.
    bus.partialFrame(0x94FF, 0);
    EXPECT_EQ(bus.port.framesAborted(), 2u);
    // The register is untouched and the next frames decode normally.
    EXPECT_EQ(bus.read(reg::GYRO_OFST), 0x0123);
    bus.regs.WriteReg(reg::GYRO_OFST, 0x0456);
    EXPECT_EQ(bus.read(reg::GYRO_OFST), 0x0456);
}

TEST(SimParallelPort, AnswersAtTheBaseAddressItIsClaimedAt) {
    // Like a card jumpered to the address chosen in the port dialog: the port built at
    // one address serves whichever address the program claims and drives.
    struct Case {
        std::uint16_t built, claimed;
    };
    for (const Case c : {Case{0x378, 0x378}, Case{0x378, 0x278}, Case{0, 0x378}, Case{0, 0x278},
                         Case{0x278, 0x3BC}, Case{0x378, 0xFFFD}}) {
        SCOPED_TRACE(c.claimed);
        SimPortBus bus(c.built, c.claimed);
        EXPECT_EQ(bus.port.claim(c.claimed), "");
        EXPECT_EQ(bus.port.base(), c.claimed);
        bus.regs.WriteReg(reg::Alm_Mag1, 0xBEEF);
        EXPECT_EQ(bus.read(reg::Alm_Mag1), 0xBEEF);
        EXPECT_EQ(bus.read(reg::Prod_ID), 24715);
        // The old address reaches nothing any more.
        if (c.built != c.claimed) {
            EXPECT_EQ(bus.port.vbInp(static_cast<std::uint16_t>(c.built + 1)), 0xFF);
        }
    }
}

TEST(SimParallelPort, RefusesAddressesNoPortCanHaveAndIsDeafElsewhere) {
    for (const std::uint16_t base :
         {std::uint16_t{0}, std::uint16_t{0xFFFE}, std::uint16_t{0xFFFF}}) {
        SimPortBus bus(0x378, 0x378);
        EXPECT_NE(bus.port.claim(base).find("No parallel port at base address 0x"),
                  std::string::npos);
        EXPECT_EQ(bus.port.base(), 0x378);
    }
    // A transport at another address, never claimed, reaches no port: the status line
    // reads high throughout, so every bit reads 0, and the sensor sees no frame.
    SimPortBus elsewhere(0x278, 0x378);
    EXPECT_EQ(elsewhere.read(reg::Prod_ID), 0);
    EXPECT_EQ(elsewhere.port.framesCompleted(), 0u);
}

TEST(SimParallelPort, AbsentSensorReadsAllOnesOrAllZeros) {
    struct Case {
        sim::Absence absence;
        std::int32_t word;
    };
    for (const Case& c : {Case{sim::Absence::MisoHigh, 65535}, Case{sim::Absence::MisoLow, 0}}) {
        SimPortBus bus;
        bus.sensor.setAbsent(c.absence);
        std::int16_t address = 86;
        EXPECT_EQ(bus.parallel.ParReadFrame(address), c.word);
    }
}

TEST(SimParallelPort, OtherRegistersAndStatusBitsReadAsOnARealPort) {
    SimPortBus bus;
    sim::SimParallelPort& port = bus.port;
    // Status: bits 3-5 high, bit 7 low; bit 6 high while no 1 is being shifted out.
    EXPECT_EQ(port.vbInp(0x379), 0x78);
    bus.sensor.setAbsent(sim::Absence::MisoHigh);
    port.vbOut(0x378, 5);  // chip select
    port.vbOut(0x378, 7);  // first clock rise: the answer's top bit (a 1) is on the line
    EXPECT_EQ(port.vbInp(0x379), 0x38);
    port.vbOut(0x378, 0);
    EXPECT_EQ(port.vbInp(0x379), 0x78);

    // The status register ignores writes; data and control read back what was written.
    port.vbOut(0x379, 0x40);
    EXPECT_EQ(port.vbInp(0x379), 0x78);
    port.vbOut(0x37A, 0x0C);
    EXPECT_EQ(port.vbInp(0x37A), 0x0C);
    EXPECT_EQ(port.vbInp(0x378), 0x00);
    // Nothing answers elsewhere on the bus.
    EXPECT_EQ(port.vbInp(0x37B), 0xFF);
}

}  // namespace
}  // namespace gyro
