#pragma once
// The simulated bench around the sensor as one set of values (turntable, ambient
// temperature, supply, the part present or not, a failing self-test), and what it can be
// set to. The options of both programs and the Simulation window refuse anything else
// with these limits.

#include <string>

#include "sim/SimSensor.h"

namespace gyro::sim {

struct Limits {
    double low;
    double high;
    const char* unit;
};

// The turntable turns at most this fast either way (beyond the widest range, so that
// over-range and the alarms can be tried).
inline constexpr Limits kRateLimits{-1000.0, 1000.0, "deg/s"};
// Sine frequency: below half the fastest sample rate.
inline constexpr Limits kFrequencyLimits{0.0, 1000.0, "Hz"};
// How long each step of a step profile lasts.
inline constexpr Limits kStepLimits{0.01, 86400.0, "s"};
inline constexpr int kMaxRateSteps = 100;
// The part's storage range.
inline constexpr Limits kAmbientLimits{-55.0, 125.0, "degC"};
// From no supply to the absolute maximum rating.
inline constexpr Limits kSupplyLimits{0.0, 7.0, "V"};

bool Within(double value, const Limits& limits);
// "-1280 to 1280 deg/s"
std::string LimitsText(const Limits& limits);

// Empty when the profile is one the turntable can run, otherwise what is wrong with it
// and the limits.
std::string CheckRateProfile(const RateProfile& profile);

struct BenchSettings {
    RateProfile profile;
    double ambientTemp = 25.0;  // degC
    double supplyVolts = 5.0;   // V
    Absence absence = Absence::None;
    bool selfTestFault = false;

    bool operator==(const BenchSettings&) const = default;
};

BenchSettings ReadBench(const SimSensor& sensor);
// Empty when every value is one the bench takes, otherwise the first that is not, with
// its limits.
std::string CheckBench(const BenchSettings& bench);
// Sets the bench (checked first: nothing changes when CheckBench says no). Returns what
// CheckBench returned.
std::string ApplyBench(SimSensor& sensor, const BenchSettings& bench);

}  // namespace gyro::sim
