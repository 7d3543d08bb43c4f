/*
 * Drives the SPI calls of the USB adapter and checks the bytes on the bulk pipes, the shared
 * UsbState and the messages shown. Words to send are placed in UsbWordsOut from index 1, go out
 * high byte first behind a three-byte header, and the reply lands in UsbWordsIn at the same
 * indexes. FindUsbBuffers has to run first, because the calls do nothing until UsbReady is set. A
 * failed transfer clears that flag, so later calls send nothing.
 */
#include <gtest/gtest.h>

#include <functional>

#include "AdapterRig.h"
#include "interface/usb/UsbSpiDrivers.h"

namespace gyro::usb {
namespace {

// A discovered, selected high-speed board at Ezusb-0 with the simulated sensor on
// chip-select channel 1.
class UsbSpiDriversTest : public ::testing::Test {
  protected:
    // The board has to be plugged in before FindUsbBuffers looks for it. The log is cleared last,
    // so packets() starts with the test's own traffic.
    UsbSpiDriversTest() {
        board = &rig.add(0);
        rig.ezusb.FindUsbBuffers();
        rig.clearLog();
    }
    // Element 0 of UsbWordsOut is skipped because the driver counts words from 1. The count needs
    // a variable of its own, since UsbTransferWords takes it by reference and may lower it.
    void transfer(std::vector<std::int32_t> words) {
        for (std::size_t i = 0; i < words.size(); ++i) rig.state.UsbWordsOut[i + 1] = words[i];
        auto count = static_cast<std::uint8_t>(words.size());
        rig.spi.UsbTransferWords(count);
    }

    testing::AdapterRig rig;
    // Gives tests the far side of the link: what the firmware received, and the faults to inject.
    sim::SimBoard* board = nullptr;
};

TEST_F(UsbSpiDriversTest, TwoWordTransferPacketAndReply) {
    rig.sensor.poke(20, 0x0234);
    // A write frame carries one data byte, so the value is split: 0x95 takes the upper 0x12 and
    // 0x94 the lower 0x34.
    transfer({0x9512, 0x9434});  // write 0x1234 to GYRO_OFST
    // The register value is expected in the second reply word, which is why the read frame is sent
    // twice.
    transfer({0x1400, 0x1400});  // read it back
    EXPECT_EQ(rig.packets(), (std::vector<std::string>{
                                 "usb out 0 0D 01 02 95 12 94 34", "usb in 1 -> 00 00 00 00",
                                 "usb out 0 0D 01 02 14 00 14 00", "usb in 1 -> 00 00 02 34"}));
    EXPECT_EQ(rig.state.UsbWordsIn[1], 0);
    EXPECT_EQ(rig.state.UsbWordsIn[2], 0x0234);
    EXPECT_EQ(rig.state.UsbWordCount, 2);
    EXPECT_TRUE(rig.messages.messages.empty());
    EXPECT_EQ(rig.adapter.openHandles(), 0);
}

TEST_F(UsbSpiDriversTest, NegativePolarityStartsThePacketWith0E) {
    // Polarity travels in the first packet byte, 0x0D for positive and 0x0E for negative, so it
    // needs no separate command.
    rig.state.SpiPolarityPos = false;
    transfer({0xFF00, 0x1FF00});  // only the low 16 bits of each word go out
    EXPECT_EQ(rig.packets().front(), "usb out 0 0E 01 02 FF 00 FF 00");
    EXPECT_FALSE(board->firmware.lastPolarityPos());
}

TEST_F(UsbSpiDriversTest, ChannelIsClampedInPlaceAndOtherChannelsReachNoSensor) {
    struct Case {
        std::uint8_t channel;
        std::uint8_t sent;
    };
    // Channels run from 1 to 5: 0 is raised to 1, 7 is lowered to 5 and 3 passes unchanged. The
    // corrected number is also stored back in UsbCsChannel.
    for (const Case& c : {Case{0, 1}, Case{7, 5}, Case{3, 3}}) {
        rig.state.UsbCsChannel = c.channel;
        transfer({0x5600});
        EXPECT_EQ(board->firmware.lastChannel(), c.sent) << int{c.channel};
        EXPECT_EQ(rig.state.UsbCsChannel, c.sent) << int{c.channel};
        // The sensor sits on channel 1 and answers 0 here; on the other channels nothing drives
        // the line and the word reads 0xFFFF.
        EXPECT_EQ(rig.state.UsbWordsIn[1], c.sent == 1 ? 0 : 0xFFFF) << int{c.channel};
    }
}

TEST_F(UsbSpiDriversTest, CountsAbove16AreLoweredAndZeroWordsReadNothing) {
    std::uint8_t count = 20;
    rig.spi.UsbTransferWords(count);
    EXPECT_EQ(count, 16);
    // The header's 10 is hexadecimal for 16 words. A word adds two bytes, logged as a space and
    // two digits each, so 6 characters per word and 96 in all.
    EXPECT_EQ(rig.packets().front().size(), std::string("usb out 0 0D 01 10").size() + 16 * 6);
    rig.lines.clear();
    count = 0;
    rig.spi.UsbTransferWords(count);
    // With no words the header still goes out, but no read follows, and the adapter stays ready.
    EXPECT_EQ(rig.packets(), std::vector<std::string>{"usb out 0 0D 01 00"});
    EXPECT_TRUE(rig.state.UsbReady);
}

TEST_F(UsbSpiDriversTest, SettingsReachTheCardAndReadBackMasked) {
    std::uint8_t delay = 0;
    rig.spi.SetSpiDelay(delay);
    // A delay of 0 is raised to 1, both in the caller's variable and in the state.
    EXPECT_EQ(delay, 1);
    EXPECT_EQ(rig.state.SpiWordDelay, 1);
    delay = 25;
    rig.spi.SetSpiDelay(delay);
    std::uint8_t bits = 0xFF;
    rig.spi.SetSpiStaticBits(bits);  // sent unmasked
    EXPECT_EQ(rig.state.SpiStaticBits, 0xFF);
    EXPECT_EQ(board->firmware.staticBits(), 0xFF);
    // A wrong value is planted so that the 25 checked below has to come from the card's reply.
    rig.state.SpiWordDelay = 99;
    rig.spi.ReadSpiSettings();
    EXPECT_EQ(rig.packets(),
              (std::vector<std::string>{"usb out 0 0B 01", "usb out 0 0B 19", "usb out 0 0C FF",
                                        "usb out 0 01", "usb in 1 -> 19 FF"}));
    EXPECT_EQ(rig.state.SpiWordDelay, 25);
    // The card returns 0xFF as it was sent; the mask is applied on reading, and 0xFF & 0x78 leaves
    // 0x78.
    EXPECT_EQ(rig.state.SpiStaticBits, 0x78);
    EXPECT_TRUE(rig.messages.messages.empty());
}

TEST_F(UsbSpiDriversTest, NothingIsTouchedWhileNotReady) {
    rig.state.UsbReady = false;
    rig.state.UsbWordsIn[2] = 0x4321;
    // Channel 9 and the delay of 0 below are both out of range, so a correction made ahead of the
    // ready check would show up as a change.
    rig.state.UsbCsChannel = 9;
    const UsbState before = rig.state;
    const auto counters = rig.adapter.counters();

    std::uint8_t delay = 0, bits = 0x12, count = 2;
    rig.spi.ReadSpiSettings();
    rig.spi.SetSpiDelay(delay);
    rig.spi.SetSpiStaticBits(bits);
    rig.spi.UsbTransferWords(count);

    EXPECT_EQ(delay, 0);
    // The device is not even opened, so the ready check comes before any contact with the adapter.
    EXPECT_EQ(rig.adapter.counters().openAttempts, counters.openAttempts);
    EXPECT_EQ(rig.adapter.counters().requests, counters.requests);
    EXPECT_TRUE(rig.messages.messages.empty());
    EXPECT_EQ(rig.state.UsbWordsIn, before.UsbWordsIn);
    EXPECT_EQ(rig.state.UsbCsChannel, 9);
    EXPECT_EQ(rig.state.SpiWordDelay, before.SpiWordDelay);
    EXPECT_EQ(rig.state.SpiStaticBits, before.SpiStaticBits);
    EXPECT_EQ(rig.state.UsbWordCount, before.UsbWordCount);
}

// Each failure shows its message, clears UsbReady and leaves the received words alone; the
// settings an operation changes before it sends anything keep their new values.
TEST(UsbSpiFailureTest, TransferFailuresReportAndStopTheAdapter) {
    struct Case {
        const char* what;
        sim::BoardFaults faults;
        std::function<void(testing::AdapterRig&)> run;
        std::vector<std::string> messages;
        std::uint8_t delay;      // SpiWordDelay afterwards (10 from the high-speed board)
        std::uint8_t bits;       // SpiStaticBits afterwards
        std::uint8_t wordCount;  // UsbWordCount afterwards
    };
    auto faults = [](sim::TransferFault write, sim::TransferFault read) {
        sim::BoardFaults f;
        f.bulkWrite = write;
        f.bulkRead = read;
        return f;
    };
    // The number is how many transfers succeed before the fault sets in; 0 hits the first one.
    const sim::TransferFault fail{sim::TransferFault::Kind::Fail, 0};
    const sim::TransferFault timeout{sim::TransferFault::Kind::Timeout, 0};
    const sim::TransferFault none{};
    auto words = [](testing::AdapterRig& r) {
        std::uint8_t count = 2;
        r.spi.UsbTransferWords(count);
    };
    auto settings = [](testing::AdapterRig& r) { r.spi.ReadSpiSettings(); };
    auto delay = [](testing::AdapterRig& r) {
        std::uint8_t d = 5;
        r.spi.SetSpiDelay(d);
    };
    auto bits = [](testing::AdapterRig& r) {
        std::uint8_t b = 0x08;
        r.spi.SetSpiStaticBits(b);
    };
    sim::BoardFaults unplugged;
    unplugged.unplugged = true;
    // ReadSpiSettings goes on to read the reply after its command has failed, hence two messages
    // in that row. When it fails, SpiWordDelay ends at 0 while the static bits keep 0x78. A word
    // transfer records its count of 2 even if the packet never gets out.
    const Case cases[] = {
        {"word packet", faults(fail, none), words, {"Error Writing SPI"}, 10, 0x78, 2},
        {"word reply", faults(none, timeout), words, {"Error Reading SPI"}, 10, 0x78, 2},
        {"unplugged", unplugged, words, {"Error Writing SPI"}, 10, 0x78, 2},
        {"settings command and reply",
         faults(fail, fail),
         settings,
         {"Error Setting up SPI", "Error Reading SPI"},
         0,
         0x78,
         0},
        {"settings reply", faults(none, fail), settings, {"Error Reading SPI"}, 0, 0x78, 0},
        {"delay", faults(timeout, none), delay, {"Error Setting up SPI"}, 5, 0x78, 0},
        {"static bits", faults(fail, none), bits, {"Error Setting SPI Bits"}, 10, 0x08, 0},
    };
    // A new rig per case is needed because a failure leaves the adapter not ready, which would
    // silence the next case.
    for (const Case& c : cases) {
        testing::AdapterRig rig;
        rig.add(0);
        rig.ezusb.FindUsbBuffers();
        rig.state.UsbWordsIn[2] = 0x1111;
        // Faults are set after discovery, so FindUsbBuffers succeeds and the operation under test
        // is the first to meet them.
        rig.adapter.board(0)->faults = c.faults;
        c.run(rig);
        EXPECT_EQ(rig.messageTexts(), c.messages) << c.what;
        EXPECT_FALSE(rig.state.UsbReady) << c.what;
        EXPECT_EQ(rig.state.UsbWordsIn[2], 0x1111) << c.what;
        EXPECT_EQ(rig.state.SpiWordDelay, c.delay) << c.what;
        EXPECT_EQ(rig.state.SpiStaticBits, c.bits) << c.what;
        EXPECT_EQ(rig.state.UsbWordCount, c.wordCount) << c.what;
        EXPECT_EQ(rig.adapter.openHandles(), 0) << c.what;
    }
}

TEST_F(UsbSpiDriversTest, AFailureAfterSomeTransfersKeepsTheLastGoodWords) {
    rig.sensor.poke(20, 0x0123);
    // Two bulk reads pass and the third fails, so the first two transfers below are good.
    board->faults.bulkRead = {sim::TransferFault::Kind::Fail, 2};
    transfer({0x1400, 0x1400});
    transfer({0x1400, 0x1400});
    EXPECT_EQ(rig.state.UsbWordsIn[2], 0x0123);
    // The new value makes a stale word visible: 0x0456 would appear in UsbWordsIn if the failed
    // transfer had stored anything.
    rig.sensor.poke(20, 0x0456);
    transfer({0x1400, 0x1400});
    EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{"Error Reading SPI"});
    transfer({0x1400, 0x1400});  // not ready any more: nothing is sent
    EXPECT_EQ(rig.state.UsbWordsIn[2], 0x0123);
    EXPECT_EQ(rig.messages.messages.size(), 1u);
}

}  // namespace
}  // namespace gyro::usb
