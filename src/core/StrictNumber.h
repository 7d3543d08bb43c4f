#pragma once
// Numbers given as options or found in files, read strictly: the whole text must be the
// number, and anything else (a stray blank inside, a second prefix, NaN or an infinity)
// is refused rather than read as something the user did not mean.

#include <string_view>

namespace gyro {

// "0x" (or "0X") followed by one or more hexadecimal digits, or decimal digits with an
// optional leading minus sign. Blanks around the whole text are allowed. False when the
// text is anything else or does not fit a long long.
bool ParseStrictInteger(std::string_view text, long long& value);

// A decimal number ("12", "-0.5", "1e3"), finite; blanks around it are allowed. NaN,
// infinities, hexadecimal floats and values beyond double's range are refused.
bool ParseFiniteNumber(std::string_view text, double& value);

}  // namespace gyro
