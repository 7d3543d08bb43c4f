// The register layer notes whether its last operation reached the sensor, while the
// results and messages stay what the windows expect.

#include <gtest/gtest.h>

#include "AdapterRig.h"
#include "core/Delay.h"
#include "core/PortConfig.h"
#include "device/ParTransport.h"
#include "device/PortIo.h"
#include "device/RegisterAccess.h"

namespace gyro {
namespace {

class IdlePort : public PortIo {
  public:
    void vbOut(std::uint16_t, std::uint8_t) override {}
    std::uint8_t vbInp(std::uint16_t) override { return 0; }
};

struct RegisterRig {
    RegisterRig() {
        delay.useCalibration(1);
        rig.add(0);
        rig.ezusb.FindUsbBuffers();
        rig.clearLog();
    }
    testing::AdapterRig rig;
    PortConfig config{2, 888, 0, 24715};
    IdlePort port;
    Delay delay;
    RegisterTable table;
    ParTransport parallel{config, port, delay};
    RegisterResults results;
    ControlShadows shadows;
    RegisterAccess access{
        RegisterBus{table, config, parallel, rig.state, rig.spi, delay, rig.messages, rig.trace},
        results, shadows};
};

TEST(RegisterFault, AFailedTransferIsNotedAndTheResultsStayAsTheTransportLeftThem) {
    RegisterRig r;
    r.rig.sensor.poke(86, 24715);
    r.access.ReadReg(reg::Prod_ID);
    EXPECT_FALSE(r.access.lastFailed());
    EXPECT_EQ(r.results.RegValue, 24715);

    r.rig.adapter.unplug(0);
    r.access.ReadReg(reg::GYRO_OFST);
    EXPECT_TRUE(r.access.lastFailed());
    EXPECT_EQ(r.access.lastFailure(), "the USB adapter transfer failed");
    EXPECT_EQ(r.rig.messageTexts(), std::vector<std::string>{"Error Writing SPI"});
    // The window still sees the word of the last good transfer, as before.
    EXPECT_EQ(r.results.RegRaw, 24715);

    // Later operations send nothing and say so, without a second message.
    r.access.WriteReg(reg::GYRO_OFST, 1);
    EXPECT_TRUE(r.access.lastFailed());
    EXPECT_NE(r.access.lastFailure().find("not ready"), std::string::npos);
    EXPECT_EQ(r.rig.messages.messages.size(), 1u);
    // A register that cannot be read sends nothing and fails nothing.
    r.access.ReadReg(reg::Command);
    EXPECT_FALSE(r.access.lastFailed());

    r.config.InterfaceType = 0;
    r.access.ReadReg(reg::Status);
    EXPECT_EQ(r.access.lastFailure(), "no interface selected");
    EXPECT_EQ(r.results.RegValue, 0);  // no interface reads 0, as always
}

TEST(RegisterFault, AShortReplyFailsTheRead) {
    RegisterRig r;
    r.rig.adapter.board(0)->faults.bulkRead = {sim::TransferFault::Kind::Short, 0};
    r.access.ReadReg(reg::Supply_Out);
    EXPECT_TRUE(r.access.lastFailed());
    EXPECT_EQ(r.rig.messageTexts(), std::vector<std::string>{"Error Reading SPI"});
}

}  // namespace
}  // namespace gyro
