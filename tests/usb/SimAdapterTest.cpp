/*
 * Exercises the parts of the simulated adapter directly, without the driver layer on top. Board
 * choices go through the parser as text, the firmware gets raw command bytes through receive(),
 * and the descriptor and pipe record builders are checked byte by byte. A firmware reply stays
 * pending until collect() takes it or a later packet displaces it.
 */
#include <gtest/gtest.h>

#include "interface/usb/PipeInfo.h"
#include "sim/SimAdapter.h"
#include "sim/SimClock.h"
#include "sim/SimSensor.h"

namespace gyro::sim {
namespace {

TEST(SimBoardsTest, ParsesTheBoardChoice) {
    std::string error;
    // The second entry shows that type names ignore case and that 1.3 splits into major 1 and
    // minor 3; the third gives its type as a hexadecimal product ID.
    const auto boards = ParseSimBoards("0:osprey:high,2:Tanager:full:1.3,3:ef01", 0x04B4, error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(boards.size(), 3u);
    EXPECT_EQ(boards[0].position, 0);
    EXPECT_EQ(boards[0].spec.productId, 0xEF00);
    EXPECT_TRUE(boards[0].spec.highSpeed);
    EXPECT_EQ(boards[1].position, 2);
    EXPECT_EQ(boards[1].spec.productId, 0xED03);
    EXPECT_FALSE(boards[1].spec.highSpeed);
    EXPECT_EQ(boards[1].spec.firmwareMajor, 1);
    EXPECT_EQ(boards[1].spec.firmwareMinor, 3);
    EXPECT_EQ(boards[2].spec.productId, 0xEF01);
    for (const auto& b : boards) EXPECT_EQ(b.spec.vendorId, 0x04B4);
    // Defaults: an Osprey is high speed, a Tanager full speed.
    EXPECT_FALSE(ParseSimBoards("1:tanager", 0x0547, error)[0].spec.highSpeed);
    // Empty text is a valid choice of no boards, so the error string is what tells it from
    // malformed text, which also gives an empty list.
    EXPECT_TRUE(ParseSimBoards("", 0x0547, error).empty());
    EXPECT_EQ(error, "");
}

TEST(SimBoardsTest, RejectsMalformedChoices) {
    // One bad entry discards the whole list: "0:osprey,0:tanager" repeats a position and
    // "0:osprey," ends in an empty entry, and both give no boards although their first entry is
    // valid alone.
    for (const char* text : {"4:osprey", "0", "0:eagle", "0:osprey:medium", "0:osprey:high:2",
                             "0:osprey,0:tanager", "0:osprey,", "x:osprey", "0:osprey:high:2.55"}) {
        std::string error;
        EXPECT_TRUE(ParseSimBoards(text, 0x0547, error).empty()) << text;
        EXPECT_NE(error.find("expected POSITION:TYPE"), std::string::npos) << text;
    }
}

TEST(AdapterFirmwareTest, IgnoresMalformedPacketsAndDropsStaleReplies) {
    VirtualClock clock;
    SimSensor sensor(clock, idealOptions());
    AdapterFirmware firmware(OspreyBoard(), &sensor);
    const std::vector<std::uint8_t> revision = {0x00};
    firmware.receive(revision);
    EXPECT_EQ(firmware.replyPending(), 2u);
    // A transfer packet claiming more words than it carries is not run, and the
    // uncollected revision reply is gone.
    const std::vector<std::uint8_t> shortPacket = {0x0D, 1, 2, 0x14, 0x00};
    // Two words need 3 + 2 * 2 = 7 bytes, and 5 are here.
    firmware.receive(shortPacket);
    EXPECT_EQ(firmware.replyPending(), 0u);
    EXPECT_EQ(firmware.wordsTransferred(), 0u);
    const std::vector<std::uint8_t> tooMany = {0x0D, 1, 17};
    firmware.receive(tooMany);
    EXPECT_EQ(firmware.replyPending(), 0u);
    const std::vector<std::uint8_t> unknown = {0x42, 1};
    firmware.receive(unknown);
    EXPECT_EQ(firmware.replyPending(), 0u);
    // No packet above set the delay or the static bits, so these are the values the firmware
    // starts with.
    EXPECT_EQ(firmware.wordDelay(), 25);
    EXPECT_EQ(firmware.staticBits(), 0x78);
}

TEST(AdapterFirmwareTest, WithoutASensorWordsReadUndriven) {
    AdapterFirmware firmware(OspreyBoard(), nullptr);
    const std::vector<std::uint8_t> packet = {0x0D, 1, 1, 0x04, 0x00};
    firmware.receive(packet);
    std::array<std::uint8_t, 2> reply{};
    // The word is still answered with two bytes, all ones.
    EXPECT_EQ(firmware.collect(reply), 2u);
    EXPECT_EQ(reply, (std::array<std::uint8_t, 2>{0xFF, 0xFF}));
}

TEST(BoardDescriptorsTest, DescribeTheFourBulkPipes) {
    const auto config = ConfigurationDescriptor(TanagerBoard());
    ASSERT_EQ(config.size(), 9u + 9u + 4u * 7u);
    // Multi-byte fields are little-endian; the total is 9 + 9 + 28 = 46.
    EXPECT_EQ(config[2] | config[3] << 8, static_cast<int>(config.size()));
    EXPECT_EQ(config[9 + 4], 4);  // endpoints of the interface
    // Endpoint descriptors start at 18, after the configuration and interface ones, so index 3 is
    // at byte 39.
    const std::uint8_t* pipe3 = &config[18 + 3 * 7];
    EXPECT_EQ(pipe3[2], 0x86);
    EXPECT_EQ(pipe3[4] | pipe3[5] << 8, 64);
    const auto device = DeviceDescriptor(OspreyBoard());
    EXPECT_EQ(device[8] | device[9] << 8, 0x0547);
    EXPECT_EQ(device[10] | device[11] << 8, 0xEF00);
}

TEST(PipeInfoRecordTest, HoldsTheEntriesAtTheirOffsets) {
    const std::vector<usb::PipeEntry> pipes = {{64, 0x01, 0, usb::PipeType::Bulk},
                                               {512, 0x86, 4, usb::PipeType::Interrupt}};
    const auto r = usb::BuildPipeInfoRecord({}, pipes);
    // A 16-byte header precedes entries of 20 bytes, so entry 1 starts at 36.
    EXPECT_EQ(r[0] | r[1] << 8, 16 + 2 * 20);
    EXPECT_EQ(r[12], 2);
    EXPECT_EQ(usb::PipeMaxPacket(r, 1), 512);
    EXPECT_EQ(usb::PipeEndpoint(r, 1), 0x86);
    EXPECT_EQ(r[36 + 3], 4);  // interval
    EXPECT_EQ(r[36 + 4], 3);  // type
    // An index past the last entry gives 0.
    EXPECT_EQ(usb::PipeEndpoint(r, 2), 0);
}

}  // namespace
}  // namespace gyro::sim
