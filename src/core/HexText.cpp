#include "core/HexText.h"

namespace gyro {

std::string Hex4(std::int64_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto v = static_cast<std::uint16_t>(value & 0xFFFF);
    std::string out(4, '0');
    for (int i = 0; i < 4; ++i) out[3 - i] = kDigits[(v >> (4 * i)) & 0xF];
    return out;
}

namespace {
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}
}  // namespace

std::int32_t HexToLong(std::string_view text) {
    // A longer text keeps its last four characters, as a four-digit register field would.
    if (text.size() > 4) text = text.substr(text.size() - 4);
    std::int32_t sum = 0;
    std::int32_t weight = 1;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        sum += DigitValue(*it) * weight;
        weight *= 16;
    }
    return sum;
}

std::int16_t HexToInt(std::string_view text) {
    std::int32_t sum = HexToLong(text);
    if (sum > 32767) sum -= 65536;
    return static_cast<std::int16_t>(sum);
}

}  // namespace gyro
