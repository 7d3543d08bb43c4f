#include "sim/BenchLimits.h"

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

}  // namespace gyro::sim
