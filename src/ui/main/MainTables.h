#pragma once
// Fixed texts and bit assignments of the main window's groups.

#include <array>
#include <cstdint>

namespace gyro::ui {

// The status register's flags, in display order: bit value, flag label, caption.
struct StatusFlag {
    std::int32_t value;
    const char* name;
    const char* caption;
};
inline constexpr std::array<StatusFlag, 8> kStatusFlags{{
    {1, "lblLowSupplyFlag", "Power Supply Low"},
    {2, "lblHighSupplyFlag", "Power Supply High"},
    {4, "lblWriteFailFlag", "Control Write Flag"},
    {8, "lblSpiWriteFlag", "SPI Write Flag"},
    {16, "lblGyroOR", "Gyro Over Range"},
    {32, "lblSTFail", "Self Test Failure"},
    {256, "lblAlarm1SetFlag", "Alarm1 Set"},
    {512, "lblAlarm2SetFlag", "Alarm2 Set"},
}};

// Name labels of the output rows 1-5 (row n is register index n).
inline constexpr std::array<const char*, 5> kOutputNames{
    "Supply_Out (V)", "Gyro_Out (deg/s)", "Aux_ADC (LSB)", "Temp_Out (dC)", "Angl_Out (deg)"};

inline constexpr int kAngleRow = 5;
inline constexpr std::int32_t kSelfTestBit = 256;

// Interface types of the settings file.
inline constexpr std::int16_t kNoInterface = 0;
inline constexpr std::int16_t kParallelInterface = 1;
inline constexpr std::int16_t kUsbInterface = 2;

}  // namespace gyro::ui
