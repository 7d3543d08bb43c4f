#pragma once
// The gyro's noise coefficients read from an Allan deviation curve the way an engineer
// reads them off the log-log plot: a line of fixed slope through the part of the curve
// that has that slope, evaluated at the tau of its definition.
//
// Rates in deg/s give: angle random walk in deg/sqrt(h) (the slope -1/2 line at 1 s),
// bias instability in deg/h (the flat minimum / 0.664) and rate random walk in
// deg/h/sqrt(h) (the slope +1/2 line at 3 s).

#include <span>
#include <string>

#include "analysis/AllanDeviation.h"

namespace gyro::analysis {

struct CoefficientReading {
    bool visible = false;  // the curve has the part this term is read from
    double value = 0.0;    // in the unit below
    double tauLow = 0.0;   // the range of tau it was read from
    double tauHigh = 0.0;
    double tauRead = 0.0;  // bias instability: the tau of the minimum
    // The line on the plot: adev(tau) = level * tau^slope (rate units).
    double slope = 0.0;
    double level = 0.0;
};

struct NoiseCoefficients {
    CoefficientReading angleRandomWalk;  // deg/sqrt(h)
    CoefficientReading biasInstability;  // deg/h
    CoefficientReading rateRandomWalk;   // deg/h/sqrt(h)
};

inline constexpr const char* kArwUnit = "deg/sqrt(h)";
inline constexpr const char* kBiasUnit = "deg/h";
inline constexpr const char* kRrwUnit = "deg/h/sqrt(h)";

// The Allan floor of flicker rate noise is this fraction of the bias instability.
inline constexpr double kFlickerFloor = 0.664;

NoiseCoefficients ReadCoefficients(std::span<const AllanPoint> points);

// One term as a table row: name, value text ("not visible" when it is not), unit and
// range of tau. Shared by the window's table and the command-line tool.
struct CoefficientRow {
    std::string name;
    std::string value;
    std::string unit;
    std::string taus;
};
struct CoefficientRows {
    CoefficientRow rows[3];
};
CoefficientRows DescribeCoefficients(const NoiseCoefficients& coefficients);

// A number in at most `digits` significant digits, without trailing zeros.
std::string ShortNumber(double value, int digits = 4);

}  // namespace gyro::analysis
