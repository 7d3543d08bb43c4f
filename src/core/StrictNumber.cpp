#include "core/StrictNumber.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace gyro {

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool IsDigit(char c, int base) {
    if (c >= '0' && c <= '9') return true;
    if (base != 16) return false;
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Digits only, all of them consumed, within range.
bool ParseDigits(std::string_view digits, int base, bool negative, long long& value) {
    if (digits.empty()) return false;
    for (char c : digits)
        if (!IsDigit(c, base)) return false;
    unsigned long long magnitude = 0;
    const auto [ptr, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return false;
    constexpr unsigned long long kMax = 9223372036854775807ull;
    if (negative) {
        if (magnitude > kMax + 1) return false;
        value = magnitude == kMax + 1 ? (-9223372036854775807ll - 1)
                                      : -static_cast<long long>(magnitude);
    } else {
        if (magnitude > kMax) return false;
        value = static_cast<long long>(magnitude);
    }
    return true;
}

}  // namespace

bool ParseStrictInteger(std::string_view text, long long& value) {
    text = Trimmed(text);
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseDigits(text.substr(2), 16, false, value);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    return ParseDigits(text, 10, negative, value);
}

bool ParseFiniteNumber(std::string_view text, double& value) {
    text = Trimmed(text);
    if (text.empty()) return false;
    // from_chars would take "nan", "inf" and "infinity"; only digits may start a number.
    const std::size_t first = text.front() == '-' ? 1 : 0;
    if (first >= text.size() || !(IsDigit(text[first], 10) || text[first] == '.')) return false;
    double v = 0.0;
    const auto [ptr, ec] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

}  // namespace gyro
