// Register access over the USB adapter, end to end: ReadReg and WriteReg down through the
// adapter protocol, the driver seam and the simulated board's firmware to the sensor.

#include <gtest/gtest.h>

#include "AdapterRig.h"
#include "core/Delay.h"
#include "core/PortConfig.h"
#include "device/ParTransport.h"
#include "device/PortIo.h"
#include "device/RegisterAccess.h"

namespace gyro {
namespace {

// The parallel transport is built but never reached with InterfaceType 2.
class UnusedPort : public PortIo {
  public:
    void vbOut(std::uint16_t, std::uint8_t) override { ADD_FAILURE() << "port used"; }
    std::uint8_t vbInp(std::uint16_t) override {
        ADD_FAILURE() << "port used";
        return 0;
    }
};

class UsbRegisterAccessTest : public ::testing::Test {
  protected:
    UsbRegisterAccessTest() {
        delay.useCalibration(1);
        rig.add(0);
        rig.ezusb.FindUsbBuffers();
        rig.trace.enable(Trace::Usb | Trace::Spi);
        rig.clearLog();
    }

    testing::AdapterRig rig;
    PortConfig config{2, 888, 0, 24715};
    UnusedPort port;
    Delay delay;
    RegisterTable table;
    ParTransport parallel{config, port, delay};
    RegisterResults results;
    ControlShadows shadows;
    RegisterAccess access{
        RegisterBus{table, config, parallel, rig.state, rig.spi, delay, rig.messages, rig.trace},
        results, shadows};
};

TEST_F(UsbRegisterAccessTest, WrittenOffsetReadsBack) {
    access.WriteReg(reg::GYRO_OFST, 0x0234);
    EXPECT_EQ(rig.sensor.peek(20) & 0x0FFF, 0x0234);
    access.ReadReg(reg::GYRO_OFST);
    EXPECT_EQ(results.RegValue, 0x0234);
    EXPECT_EQ(rig.packets(), (std::vector<std::string>{
                                 "usb out 0 0D 01 02 95 02 94 34", "usb in 1 -> 00 00 00 00",
                                 "usb out 0 0D 01 02 14 00 14 00", "usb in 1 -> 00 00 02 34"}));
    EXPECT_TRUE(rig.messages.messages.empty());
}

TEST_F(UsbRegisterAccessTest, WriteOf0x1234ReachesTheSensorAsTwoFrames) {
    access.WriteReg(reg::GYRO_OFST, 0x1234);
    EXPECT_EQ(rig.packets().front(), "usb out 0 0D 01 02 95 12 94 34");
    access.ReadReg(reg::GYRO_OFST);
    // The offset register holds 12 bits, two's complement.
    EXPECT_EQ(results.RegValue, 0x0234);
}

TEST_F(UsbRegisterAccessTest, ReadOfGyroOutSendsTheReadFrameTwice) {
    access.ReadReg(reg::Gyro_Out);
    const auto p = rig.packets();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], "usb out 0 0D 01 02 04 00 04 00");
    EXPECT_EQ(p[1].rfind("usb in 1 -> ", 0), 0u);
    // A register read is one open, the pipe information, two bulk transfers and one close.
    EXPECT_EQ(rig.lines.front(), "usb open Ezusb-0 ok");
    EXPECT_EQ(rig.lines[1], "usb ioctl 222000 ok");
    EXPECT_EQ(rig.state.UsbWordsIn[2] & 0x3FFF, results.RegValue & 0x3FFF);
}

TEST_F(UsbRegisterAccessTest, AfterAnAdapterFailureReadsKeepTheLastWord) {
    rig.sensor.poke(20, 0x0111);
    access.ReadReg(reg::GYRO_OFST);
    EXPECT_EQ(results.RegValue, 0x0111);
    rig.adapter.unplug(0);
    rig.sensor.poke(20, 0x0222);
    access.ReadReg(reg::GYRO_OFST);
    EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{"Error Writing SPI"});
    access.ReadReg(reg::GYRO_OFST);
    EXPECT_EQ(results.RegValue, 0x0111);
    EXPECT_EQ(rig.messages.messages.size(), 1u);
}

TEST_F(UsbRegisterAccessTest, AFailedTransferIsNotedAndTheResultsStayAsTheTransportLeftThem) {
    rig.sensor.poke(86, 24715);
    access.ReadReg(reg::Prod_ID);
    EXPECT_FALSE(access.lastFailed());

    rig.adapter.unplug(0);
    access.ReadReg(reg::GYRO_OFST);
    EXPECT_TRUE(access.lastFailed());
    EXPECT_EQ(access.lastFailure(), "the USB adapter transfer failed");
    EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{"Error Writing SPI"});
    // The window still sees the word of the last good transfer, as before.
    EXPECT_EQ(results.RegRaw, 24715);

    // Later operations send nothing and say so, without a second message.
    access.WriteReg(reg::GYRO_OFST, 1);
    EXPECT_NE(access.lastFailure().find("not ready"), std::string::npos);
    EXPECT_EQ(rig.messages.messages.size(), 1u);
    // A register that cannot be read sends nothing and fails nothing.
    access.ReadReg(reg::Command);
    EXPECT_FALSE(access.lastFailed());

    config.InterfaceType = 0;
    access.ReadReg(reg::Status);
    EXPECT_EQ(access.lastFailure(), "no interface selected");
    EXPECT_EQ(results.RegValue, 0);  // no interface reads 0, as always
}

TEST_F(UsbRegisterAccessTest, AShortReplyFailsTheRead) {
    rig.adapter.board(0)->faults.bulkRead = {sim::TransferFault::Kind::Short, 0};
    access.ReadReg(reg::Supply_Out);
    EXPECT_TRUE(access.lastFailed());
    EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{"Error Reading SPI"});
}

}  // namespace
}  // namespace gyro
