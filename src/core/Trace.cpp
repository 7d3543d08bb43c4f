#include "core/Trace.h"

namespace gyro {

std::string HexDigits(std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = 0; i < digits; ++i)
        out[static_cast<std::size_t>(digits - 1 - i)] = kDigits[(value >> (4 * i)) & 0xF];
    return out;
}

}  // namespace gyro
