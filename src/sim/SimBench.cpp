#include "sim/SimBench.h"

#include <cmath>
#include <sstream>

namespace gyro::sim {

bool Within(double value, const Limits& limits) {
    return std::isfinite(value) && value >= limits.low && value <= limits.high;
}

std::string LimitsText(const Limits& limits) {
    std::ostringstream text;
    text << limits.low << " to " << limits.high << ' ' << limits.unit;
    return text.str();
}

std::string CheckRateProfile(const RateProfile& profile) {
    auto rate = [](double value, const char* what) -> std::string {
        if (Within(value, kRateLimits)) return {};
        return std::string(what) + " out of range: give " + LimitsText(kRateLimits);
    };
    switch (profile.kind) {
        case RateProfile::Kind::Still:
            return {};
        case RateProfile::Kind::Constant:
            return rate(profile.rate, "rate");
        case RateProfile::Kind::Sine:
            if (!Within(profile.frequency, kFrequencyLimits))
                return "frequency out of range: give " + LimitsText(kFrequencyLimits);
            if (profile.amplitude < 0) return "amplitude must not be negative";
            return rate(profile.amplitude, "amplitude");
        case RateProfile::Kind::Steps:
            if (!Within(profile.stepSeconds, kStepLimits))
                return "step time out of range: give " + LimitsText(kStepLimits);
            if (profile.steps.empty() || profile.steps.size() > kMaxRateSteps)
                return "give 1 to " + std::to_string(kMaxRateSteps) + " step rates";
            for (double r : profile.steps)
                if (std::string error = rate(r, "step rate"); !error.empty()) return error;
            return {};
    }
    return {};
}

BenchSettings ReadBench(const SimSensor& sensor) {
    return BenchSettings{sensor.rateProfile(), sensor.ambientTemp(), sensor.supplyVolts(),
                         sensor.absent(), sensor.selfTestFault()};
}

std::string CheckBench(const BenchSettings& bench) {
    if (std::string error = CheckRateProfile(bench.profile); !error.empty()) return error;
    if (!Within(bench.ambientTemp, kAmbientLimits))
        return "ambient temperature out of range: give " + LimitsText(kAmbientLimits);
    if (!Within(bench.supplyVolts, kSupplyLimits))
        return "supply out of range: give " + LimitsText(kSupplyLimits);
    return {};
}

std::string ApplyBench(SimSensor& sensor, const BenchSettings& bench) {
    std::string error = CheckBench(bench);
    if (!error.empty()) return error;
    sensor.setRateProfile(bench.profile);
    sensor.setAmbientTemp(bench.ambientTemp);
    sensor.setSupplyVolts(bench.supplyVolts);
    sensor.setAbsent(bench.absence);
    sensor.setSelfTestFault(bench.selfTestFault);
    return error;
}

}  // namespace gyro::sim
