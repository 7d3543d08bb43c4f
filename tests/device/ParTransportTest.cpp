#include <gtest/gtest.h>

#include "PortRecorder.h"
#include "core/Delay.h"
#include "core/PortConfig.h"
#include "device/ParTransport.h"

namespace gyro {
namespace {

using testing::PortRecorder;

class ParallelTransport : public ::testing::Test {
  protected:
    ParallelTransport() { delay.useCalibration(1); }
    // The bytes one bit of a write frame puts on the data register.
    static std::vector<std::uint8_t> Bit(bool one) {
        const std::uint8_t d = one ? 0 : 4;
        return {7, static_cast<std::uint8_t>(d + 3), static_cast<std::uint8_t>(d + 1), 5};
    }
    static std::vector<std::uint8_t> WriteFrameBytes(std::uint16_t frame) {
        std::vector<std::uint8_t> v{4, 5};
        for (int n = 15; n >= 0; --n) {
            auto b = Bit((frame >> n) & 1);
            v.insert(v.end(), b.begin(), b.end());
        }
        v.push_back(0);
        return v;
    }
    PortConfig config{1, 888, 0, 24715};
    PortRecorder port;
    Delay delay;
    ParTransport transport{config, port, delay};
};

TEST_F(ParallelTransport, WriteFrameClocksEachBitWhileTheClockIsHigh) {
    std::int32_t frame = 0x8000 + 21 * 256 + 0x12;
    transport.ParWriteFrame(frame);
    const auto bytes = port.dataWrites(888);
    ASSERT_EQ(bytes.size(), 67u);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10),
              (std::vector<std::uint8_t>{4, 5, 7, 3, 1, 5, 7, 7, 5, 5}));
    EXPECT_EQ(bytes, WriteFrameBytes(0x9512));
    EXPECT_EQ(bytes.back(), 0);
}

TEST_F(ParallelTransport, FrameOfZerosSendsRestLevels) {
    std::int32_t frame = 0;
    transport.ParWriteFrame(frame);
    const auto bytes = port.dataWrites(888);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 4)
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + i, bytes.begin() + i + 4),
                  (std::vector<std::uint8_t>{7, 7, 5, 5}));
}

TEST_F(ParallelTransport, ReadFrameSamplesTheComplementedStatusBit) {
    struct Case {
        std::uint16_t answer;
        std::int32_t result;
    };
    for (const Case c : {Case{0x0000, 0}, Case{0xFFFF, 65535}, Case{0x8A3C, 0x8A3C}}) {
        port.log.clear();
        port.answers = {0x1111, c.answer};  // the first frame's answer is discarded
        std::int16_t address = 4;
        EXPECT_EQ(transport.ParReadFrame(address), c.result);
    }
    // 67 writes for the request, 35 more, 16 status reads.
    int writes = 0, reads = 0;
    for (const auto& a : port.log) (a.out ? writes : reads)++;
    EXPECT_EQ(writes, 67 + 35);
    EXPECT_EQ(reads, 16);
    for (const auto& a : port.log) {
        if (!a.out) {
            EXPECT_EQ(a.port, 889);
        }
    }
}

TEST_F(ParallelTransport, ReadFrameMasksTheAddressInPlace) {
    std::int16_t address = 0x84;
    transport.ParReadFrame(address);
    EXPECT_EQ(address, 4);
    const auto bytes = port.dataWrites(888);
    const std::vector<std::uint8_t> request(bytes.begin(), bytes.begin() + 67);
    EXPECT_EQ(request, WriteFrameBytes(0x0400));
}

TEST_F(ParallelTransport, PortInitWritesStatusThenData) {
    transport.ParPortInit();
    EXPECT_EQ(port.log, (std::vector<testing::PortAccess>{{true, 889, 64}, {true, 888, 0}}));
}

TEST_F(ParallelTransport, OtherInterfacesLeaveThePortAlone) {
    for (std::int16_t type : {std::int16_t{0}, std::int16_t{2}}) {
        config.InterfaceType = type;
        std::int32_t frame = 0x9512;
        std::int16_t address = 4;
        transport.ParWriteFrame(frame);
        EXPECT_EQ(transport.ParReadFrame(address), 0);
        transport.ParPortInit();
        EXPECT_TRUE(port.log.empty());
    }
}

}  // namespace
}  // namespace gyro
