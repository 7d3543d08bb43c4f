#pragma once

// What the parts of the simulated sensor share: the register map the part decodes, its bit
// and scale constants, and the random number generator. Internal to sim/.

#include <array>
#include <cmath>
#include <cstdint>

#include "sim/SimSensor.h"

namespace gyro::sim::detail {

// ---------------------------------------------------------------------------
// Register layout

enum class Kind { ReadOnly, Writable, Angle, OneByte, Sleep, Command };

struct RegDef {
    std::uint8_t address;
    Kind kind;
    std::uint16_t writeMask;
    std::uint16_t factory;
    bool flashed;
};

// Every register the part decodes. Flashed registers are restored from flash at
// power-up; the factory column is what a part ships with.
constexpr RegDef kRegisters[] = {
    {addr::Endurance, Kind::ReadOnly, 0, 0, false},
    {addr::Supply_Out, Kind::ReadOnly, 0, 0, false},
    {addr::Gyro_Out, Kind::ReadOnly, 0, 0, false},
    {addr::Aux_ADC, Kind::ReadOnly, 0, 0, false},
    {addr::Temp_Out, Kind::ReadOnly, 0, 0, false},
    {addr::ANGL_OUT, Kind::Angle, 0x3FFF, 0, false},
    {addr::GYRO_OFST, Kind::Writable, 0x0FFF, 0x0000, true},
    {addr::GYRO_SCALE, Kind::Writable, 0x0FFF, 0x0800, true},
    {addr::Alm_Mag1, Kind::Writable, 0xFFFF, 0x0000, true},
    {addr::Alm_Mag2, Kind::Writable, 0xFFFF, 0x0000, true},
    {addr::Alm_Smpl1, Kind::Writable, 0x00FF, 0x0000, true},
    {addr::Alm_Smpl2, Kind::Writable, 0x00FF, 0x0000, true},
    {addr::Alm_Ctrl, Kind::Writable, 0xFFFF, 0x0000, true},
    {addr::Aux_DAC, Kind::Writable, 0x0FFF, 0x0000, true},
    {addr::Gpio_Ctrl, Kind::Writable, 0x03FF, 0x0000, true},
    {addr::Msc_Ctrl, Kind::Writable, 0x0FFF, 0x0000, true},
    {addr::Smpl_Prd, Kind::OneByte, 0x00FF, 0x0001, true},   // 256 SPS
    {addr::Sens_Avg, Kind::Writable, 0x07FF, 0x0402, true},  // 320 deg/s, 4 taps, 50 Hz
    {addr::Pwr_Mde, Kind::Sleep, 0x00FF, 0x0000, false},
    {addr::Status, Kind::ReadOnly, 0, 0, false},
    {addr::Command, Kind::Command, 0x00FF, 0, false},
    {addr::CalWord, Kind::Writable, 0xFFFF, 0x0000, true},
    {addr::LOT_ID1, Kind::ReadOnly, 0, 0, false},
    {addr::LOT_ID2, Kind::ReadOnly, 0, 0, false},
    {addr::Prod_ID, Kind::ReadOnly, 0, 0, false},
    {addr::Serial_Num, Kind::ReadOnly, 0, 0, false},
};

inline const RegDef* findRegister(std::uint8_t evenAddress) {
    for (const RegDef& d : kRegisters)
        if (d.address == evenAddress) return &d;
    return nullptr;
}

constexpr std::uint8_t kOutputs[] = {addr::Supply_Out, addr::Gyro_Out, addr::Aux_ADC,
                                     addr::Temp_Out, addr::ANGL_OUT};

inline bool isOutput(std::uint8_t evenAddress) {
    return std::find(std::begin(kOutputs), std::end(kOutputs), evenAddress) != std::end(kOutputs);
}

// Self-test bit of Msc_Ctrl; a transient, never kept in flash.
constexpr std::uint16_t kSelfTestBit = 0x0100;
constexpr std::uint16_t kNewData = 0x8000;
constexpr std::uint16_t kErrorFlag = 0x4000;

// Output scales.
constexpr double kOffsetLsb = 0.018315;
constexpr double kAngleLsb = 0.03663;
constexpr double kTempLsb = 0.1454139;
constexpr double kTempRef = 25.0;
constexpr double kSupplyLsb = 0.00183;
constexpr double kAuxLsb = 0.000611;
constexpr double kDacFullScale = 2.5;
constexpr double kSupplyLowLimit = 4.75;
constexpr double kSupplyHighLimit = 5.25;
constexpr double kAngleWrap = 16384 * kAngleLsb;

// Longest run of samples worked out one by one when a frame arrives after a
// long gap; older samples are stepped over in one go.
constexpr std::uint64_t kMaxCatchUp = 4096;

// Bias instability: Gauss-Markov terms with time constants from 1 s to 1e4 s.
constexpr double kGmRatio = 3.1622776601683795;  // sqrt(10)

inline double samplePeriodOf(std::uint16_t smplPrd) {
    smplPrd &= 0xFF;
    if (smplPrd == 0) return 1.0 / 2048.0;  // the part's fastest setting
    const double base = (smplPrd & 0x80) ? 0.06054 : 0.001953;
    return ((smplPrd & 0x7F) + 1) * base;
}

inline std::int32_t signExtend(std::uint32_t value, int width) {
    const std::uint32_t m = 1u << (width - 1);
    value &= (1u << width) - 1;
    return static_cast<std::int32_t>(value & (m - 1)) - static_cast<std::int32_t>(value & m);
}

inline std::int32_t clampCode(double value, std::int32_t lo, std::int32_t hi,
                              bool* clipped = nullptr) {
    const double r = std::nearbyint(value);
    if (r < lo || r > hi) {
        if (clipped) *clipped = true;
        return r < lo ? lo : hi;
    }
    return static_cast<std::int32_t>(r);
}

// ---------------------------------------------------------------------------
// Random numbers: xoshiro256** seeded by splitmix64, so the stream is the same
// on every platform and standard library.

inline std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

inline std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

inline std::uint64_t nextRandom(std::array<std::uint64_t, 4>& s) {
    const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

}  // namespace gyro::sim::detail
