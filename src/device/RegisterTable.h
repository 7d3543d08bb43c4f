#pragma once
// The sensor's registers, described once: every caller names a register by its index.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gyro {

namespace reg {
// Register indices: the row numbers of the register table.
enum Index : std::int16_t {
    Endurance = 0,
    Supply_Out,
    Gyro_Out,
    Aux_ADC,
    Temp_Out,
    ANGL_OUT,
    GYRO_OFST,
    GYRO_SCALE,
    X_V_OFF,
    X_V_SCL,
    V_NOM,
    T_NOM,
    Alm_Mag1,
    Alm_Mag2,
    Alm_Smpl1,
    Alm_Smpl2,
    Alm_Ctrl,
    Aux_DAC,
    Gpio_Ctrl,
    Msc_Ctrl,
    Smpl_Prd,
    Sens_Avg,
    Pwr_Mde,
    Status,
    Command,
    LOT_ID1,
    LOT_ID2,
    Prod_ID,
    Serial_Num,
};
}  // namespace reg

using RegIndex = std::int16_t;

struct RegisterInfo {
    std::string name;
    std::int32_t address = 0;    // byte address of the low byte (even)
    std::uint8_t byteCount = 0;  // 1 or 2
    std::int16_t dataWidth = 0;  // data bits from bit 0
    bool twosComplement = false;
    float scale = 0.0f;   // engineering units per LSB
    float offset = 0.0f;  // added after scaling
    bool readable = false;
    bool writable = false;
    bool newDataFlag = false;  // bit 15 is the new-data flag
};

// Values written to the Command register.
namespace command {
inline constexpr std::int32_t AutoNull = 1;
inline constexpr std::int32_t FactoryRestore = 2;
inline constexpr std::int32_t LatchDac = 4;
inline constexpr std::int32_t FlashUpdate = 8;
}  // namespace command

// Gyro scales by measurement range.
inline constexpr float kGyroScaleWide = 0.07326f;
inline constexpr float kGyroScaleMid = 0.03663f;
inline constexpr float kGyroScaleNarrow = 0.018315f;

class RegisterTable {
  public:
    static constexpr std::size_t kRows = 297;

    RegisterTable() { BuildRegisterTable(); }

    // Fills rows 0-28; rows 29-296 stay empty and are never readable.
    void BuildRegisterTable();

    const RegisterInfo& operator[](RegIndex index) const;
    RegisterInfo& operator[](RegIndex index);

    // The index of the row with this name (exact match), if any.
    std::optional<RegIndex> find(std::string_view name) const;

    std::int16_t LastRegIndex = 28;

  private:
    std::array<RegisterInfo, kRows> rows_{};
    RegisterInfo empty_{};
};

}  // namespace gyro
