#pragma once
// The rate the simulated sensor is turned at, as given on the command line of both programs:
//   DEG_S          a constant rate in degrees per second
//   sine:AMPL:HZ   a sine of peak AMPL degrees per second at HZ hertz

#include <string>

#include "sim/SimSensor.h"

namespace gyro::app {

// Limits of the values accepted (beyond the widest measurement range, so that over-range
// and the alarms can be tried; below the fastest sample rate's Nyquist frequency).
inline constexpr double kMaxSimRate = 1000.0;       // deg/s, either sign
inline constexpr double kMaxSimAmplitude = 1000.0;  // deg/s
inline constexpr double kMaxSimFrequency = 1000.0;  // Hz

// Reads a rate profile. On failure `out` is left as it was and `error` says what is accepted.
bool ParseRateProfile(const std::string& text, sim::RateProfile& out, std::string& error);

}  // namespace gyro::app
