#include <gtest/gtest.h>

#include "core/HexText.h"

namespace gyro {
namespace {

TEST(Hex4, LowSixteenBitsWithLeadingZeros) {
    EXPECT_EQ(Hex4(0), "0000");
    EXPECT_EQ(Hex4(255), "00FF");
    EXPECT_EQ(Hex4(65536 + 18), "0012");
    EXPECT_EQ(Hex4(-1), "FFFF");
    EXPECT_EQ(Hex4(0xBEEF), "BEEF");
}

TEST(HexToLong, ReadsFromTheRightAndCountsOtherCharactersAsZero) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    const Case cases[] = {{"", 0},         {"ff", 255},    {"1G", 16},        {"FFFF", 65535},
                          {"8000", 32768}, {"0x12", 0x12}, {"12345", 0x2345}, {" 1 ", 0x10}};
    for (const Case& c : cases) EXPECT_EQ(HexToLong(c.text), c.value) << '"' << c.text << '"';
}

TEST(HexToInt, TwosComplementOfSixteenBits) {
    EXPECT_EQ(HexToInt("FFFE"), -2);
    EXPECT_EQ(HexToInt("FFFF"), -1);
    EXPECT_EQ(HexToInt("8000"), -32768);
    EXPECT_EQ(HexToInt("7FFF"), 32767);
    EXPECT_EQ(HexToInt(""), 0);
}

}  // namespace
}  // namespace gyro
