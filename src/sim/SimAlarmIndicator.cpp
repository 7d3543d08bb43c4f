// The sensor's digital alarm indicator: one of the two auxiliary I/O lines, driven to the
// chosen level while either alarm is set and to the other level otherwise.

#include "sim/SimSensor.h"

namespace gyro::sim {

namespace {
constexpr std::uint16_t kLine2 = 0x0001;
constexpr std::uint16_t kActiveHigh = 0x0002;
constexpr std::uint16_t kEnabled = 0x0004;
}  // namespace

std::optional<bool> SimSensor::alarmLineLevel(int line) const {
    const std::uint16_t ctrl = reg(addr::Alm_Ctrl);
    if (!(ctrl & kEnabled)) return std::nullopt;
    if (line != ((ctrl & kLine2) ? 1 : 0)) return std::nullopt;
    const bool active = (state_.conditionStatus & (status::Alarm1 | status::Alarm2)) != 0;
    const bool activeHigh = (ctrl & kActiveHigh) != 0;
    return active == activeHigh;
}

}  // namespace gyro::sim
