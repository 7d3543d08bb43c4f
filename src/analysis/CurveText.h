#pragma once
// The curve and the coefficients as text: CSV (tau, adev, lower, upper, terms) as the
// window exports it, JSON as the command-line tool prints it.

#include <string>

#include "analysis/AllanDeviation.h"
#include "analysis/NoiseCoefficients.h"

namespace gyro::analysis {

// The shortest text that reads back as the same double.
std::string ExactNumber(double value);

std::string CurveCsv(const AllanCurve& curve);
std::string CurveJson(const AllanCurve& curve, const NoiseCoefficients& coefficients);

}  // namespace gyro::analysis
