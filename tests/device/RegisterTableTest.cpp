#include <gtest/gtest.h>

#include "device/RegisterTable.h"

namespace gyro {
namespace {

TEST(RegisterTable, RowsMatchTheSensorMap) {
    RegisterTable t;
    EXPECT_EQ(t.LastRegIndex, 28);
    EXPECT_EQ(t[reg::Gyro_Out].name, "Gyro_Out");
    EXPECT_EQ(t[reg::Gyro_Out].address, 4);
    EXPECT_EQ(t[reg::Gyro_Out].dataWidth, 14);
    EXPECT_TRUE(t[reg::Gyro_Out].twosComplement);
    EXPECT_EQ(t[reg::Temp_Out].offset, 25.0f);
    EXPECT_EQ(t[reg::Serial_Num].address, 88);
    EXPECT_FALSE(t[reg::Command].readable);
    EXPECT_TRUE(t[reg::Command].writable);
    EXPECT_EQ(t[reg::LOT_ID2].byteCount, 1);
    EXPECT_EQ(t[reg::LOT_ID2].dataWidth, 16);
    for (RegIndex i : {reg::X_V_OFF, reg::X_V_SCL, reg::V_NOM, reg::T_NOM})
        EXPECT_EQ(t[i].address, 68);
    // Every defined row has an even address and its name; every row after it is empty.
    for (RegIndex i = 0; i <= t.LastRegIndex; ++i) {
        EXPECT_FALSE(t[i].name.empty());
        EXPECT_EQ(t[i].address % 2, 0);
        EXPECT_EQ(t.find(t[i].name), i);
    }
    for (RegIndex i = 29; i < 297; ++i) {
        EXPECT_TRUE(t[i].name.empty());
        EXPECT_FALSE(t[i].readable);
        EXPECT_FALSE(t[i].writable);
    }
    EXPECT_FALSE(t.find("gyro_out").has_value());
}

}  // namespace
}  // namespace gyro
