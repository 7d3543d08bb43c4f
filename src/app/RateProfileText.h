#pragma once
// The rate the simulated sensor is turned at, as given on the command line of both programs
// (--sim-rate, read by app/SimOptionsText):
//   DEG_S                  a constant rate in degrees per second
//   sine:AMPL:HZ           a sine of peak AMPL degrees per second at HZ hertz
//   steps:SECONDS:R1:R2... each rate in turn for SECONDS, over and over
//   still                  no rate at all

#include <string>

#include "sim/SimBench.h"
#include "sim/SimSensor.h"

namespace gyro::app {

// Limits of the values accepted (beyond the widest measurement range, so that over-range
// and the alarms can be tried; below the fastest sample rate's Nyquist frequency). The
// Simulation window takes the same (sim/SimBench.h).
inline constexpr double kMaxSimRate = sim::kRateLimits.high;            // deg/s, either sign
inline constexpr double kMaxSimAmplitude = sim::kRateLimits.high;       // deg/s
inline constexpr double kMaxSimFrequency = sim::kFrequencyLimits.high;  // Hz

// Reads a rate profile. On failure `out` is left as it was and `error` says what is accepted.
bool ParseRateProfile(const std::string& text, sim::RateProfile& out, std::string& error);
// The same, returning what is wrong with the text and what is accepted (empty when read).
std::string ReadRateProfile(const std::string& text, sim::RateProfile& out);

}  // namespace gyro::app
