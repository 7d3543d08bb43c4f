#pragma once
// Rounding to the nearest integer with ties to the even neighbour.

#include <cmath>

namespace gyro {

inline double RoundHalfEven(double v) {
    const double lower = std::floor(v);
    const double diff = v - lower;
    if (diff > 0.5) return lower + 1.0;
    if (diff < 0.5) return lower;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

}  // namespace gyro
