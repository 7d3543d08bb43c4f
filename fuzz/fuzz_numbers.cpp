// The hexadecimal and numeric texts: typed numbers, option numbers and the number
// patterns of the displays.
#include <cmath>

#include "FuzzInput.h"
#include "core/HexText.h"
#include "core/NumberText.h"
#include "core/StrictNumber.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gyro;
    const std::string text = fuzz::Text(data, size);
    const std::int32_t word = HexToLong(text);
    fuzz::Check(word >= 0 && word <= 0xFFFF);
    fuzz::Check(HexToInt(text) == static_cast<std::int16_t>(word));
    fuzz::Check(HexToLong(Hex4(word)) == word);

    IsNumericText(text, '.');
    IsNumericText(text, ',');
    const double leading = LeadingNumber(text);

    long long integer = 0;
    if (ParseStrictInteger(text, integer)) {
        // Hex digits only after 0x, decimal digits otherwise: the text says the number.
        const bool hex = text.find("0x") != std::string::npos || text.find("0X") != std::string::npos;
        if (!hex) fuzz::Check(std::to_string(integer).size() <= text.size());
    }
    double number = 0;
    if (ParseFiniteNumber(text, number)) fuzz::Check(std::isfinite(number));

    for (const char* pattern : {"0.00", "##0.0", "0.0######", "#0.000", "0.0##", "0"}) {
        FormatPattern(leading, pattern, '.');
        if (ParseFiniteNumber(text, number)) FormatPattern(number, pattern, ',');
    }
    if (std::isfinite(leading)) GeneralNumber(static_cast<float>(leading), '.');
    // The pattern itself from the input, on a fixed value.
    if (size < 64) FormatPattern(1234.5678, text, '.');
    return 0;
}
