#include "device/RegisterTable.h"

namespace gyro {

namespace {

struct Row {
    const char* name;
    std::int32_t address;
    std::uint8_t bytes;
    std::int16_t width;
    bool twos;
    float scale;
    float offset;
    bool readable;
    bool writable;
    bool newData;
};

constexpr bool Y = true;
constexpr bool N = false;

// clang-format off
constexpr Row kTable[] = {
    // name          addr bytes width twos  scale       offset  read write newdata
    {"Endurance",     0,  2,   16,   N,    1.0f,       0.0f,   Y,   N,    N},
    {"Supply_Out",    2,  2,   12,   N,    0.00183f,   0.0f,   Y,   N,    Y},
    {"Gyro_Out",      4,  2,   14,   Y,    0.07326f,   0.0f,   Y,   N,    Y},
    {"Aux_ADC",      10,  2,   12,   N,    0.000611f,  0.0f,   Y,   N,    Y},
    {"Temp_Out",     12,  2,   12,   Y,    0.1454139f, 25.0f,  Y,   N,    Y},
    {"ANGL_OUT",     14,  2,   14,   N,    0.03663f,   0.0f,   Y,   Y,    Y},
    {"GYRO_OFST",    20,  2,   12,   Y,    0.018315f,  0.0f,   Y,   Y,    N},
    {"GYRO_SCALE",   22,  2,   12,   N,    0.000488f,  0.0f,   Y,   Y,    N},
    {"X_V_OFF",      68,  2,    9,   Y,    1.0f,       0.0f,   Y,   Y,    N},
    {"X_V_SCL",      68,  1,    8,   Y,    1.0f,       0.0f,   Y,   Y,    N},
    {"V_NOM",        68,  2,   12,   N,    1.0f,       0.0f,   Y,   Y,    N},
    {"T_NOM",        68,  2,   16,   Y,    1.0f,       0.0f,   Y,   Y,    N},
    {"Alm_Mag1",     32,  2,   16,   N,    1.0f,       0.0f,   Y,   Y,    N},
    {"Alm_Mag2",     34,  2,   16,   N,    1.0f,       0.0f,   Y,   Y,    N},
    {"Alm_Smpl1",    36,  2,    8,   N,    1.0f,       0.0f,   Y,   Y,    N},
    {"Alm_Smpl2",    38,  2,    8,   N,    1.0f,       0.0f,   Y,   Y,    N},
    {"Alm_Ctrl",     40,  2,   16,   N,    1.0f,       0.0f,   Y,   Y,    N},
    {"Aux_DAC",      48,  2,   12,   N,    1.0f,       0.0f,   Y,   Y,    N},
    {"Gpio_Ctrl",    50,  2,   10,   N,    1.0f,       0.0f,   Y,   Y,    N},
    {"Msc_Ctrl",     52,  2,   12,   N,    1.0f,       0.0f,   Y,   Y,    N},
    {"Smpl_Prd",     54,  1,    8,   N,    1.0f,       0.0f,   Y,   Y,    N},
    {"Sens_Avg",     56,  2,   11,   N,    1.0f,       0.0f,   Y,   Y,    N},
    {"Pwr_Mde",      58,  1,    8,   N,    1.0f,       0.0f,   Y,   Y,    N},
    {"Status",       60,  2,   10,   N,    1.0f,       0.0f,   Y,   N,    N},
    {"Command",      62,  1,    8,   N,    1.0f,       0.0f,   N,   Y,    N},
    {"LOT_ID1",      82,  2,   16,   N,    1.0f,       0.0f,   Y,   N,    N},
    {"LOT_ID2",      84,  1,   16,   N,    1.0f,       0.0f,   Y,   N,    N},
    {"Prod_ID",      86,  2,   16,   N,    1.0f,       0.0f,   Y,   N,    N},
    {"Serial_Num",   88,  2,   16,   N,    1.0f,       0.0f,   Y,   N,    N},
};
// clang-format on

}  // namespace

void RegisterTable::BuildRegisterTable() {
    rows_.fill(RegisterInfo{});
    std::size_t i = 0;
    for (const Row& r : kTable) {
        rows_[i++] = RegisterInfo{r.name,  r.address, r.bytes,    r.width,    r.twos,
                                  r.scale, r.offset,  r.readable, r.writable, r.newData};
    }
    LastRegIndex = static_cast<std::int16_t>(std::size(kTable) - 1);
}

const RegisterInfo& RegisterTable::operator[](RegIndex index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= kRows) return empty_;
    return rows_[static_cast<std::size_t>(index)];
}

RegisterInfo& RegisterTable::operator[](RegIndex index) {
    if (index < 0 || static_cast<std::size_t>(index) >= kRows) {
        empty_ = RegisterInfo{};
        return empty_;
    }
    return rows_[static_cast<std::size_t>(index)];
}

std::optional<RegIndex> RegisterTable::find(std::string_view name) const {
    for (std::int16_t i = 0; i <= LastRegIndex; ++i)
        if (rows_[static_cast<std::size_t>(i)].name == name) return i;
    return std::nullopt;
}

}  // namespace gyro
