#include "app/RateProfileText.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace gyro::app {

namespace {

// A finite decimal number filling the whole text; NaN, infinities and trailing text fail.
bool ReadNumber(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return false;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

std::vector<std::string_view> Fields(std::string_view text) {
    std::vector<std::string_view> fields;
    while (true) {
        const std::size_t colon = text.find(':');
        fields.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos) return fields;
        text.remove_prefix(colon + 1);
    }
}

std::string Limits() {
    return "give DEG_S from " + sim::LimitsText(sim::kRateLimits) + ", sine:AMPL:HZ with AMPL " +
           sim::LimitsText({0.0, sim::kRateLimits.high, "deg/s"}) + " and HZ " +
           sim::LimitsText(sim::kFrequencyLimits) + ", or steps:SECONDS:R1:R2... with SECONDS " +
           sim::LimitsText(sim::kStepLimits);
}

// The profile the fields describe, unchecked; false when they have no such shape.
bool Read(const std::vector<std::string_view>& f, sim::RateProfile& p) {
    using Kind = sim::RateProfile::Kind;
    if (f.size() == 1 && f[0] == "still") {
        p.kind = Kind::Still;
        return true;
    }
    if (f.size() == 1) {
        p.kind = Kind::Constant;
        return ReadNumber(f[0], p.rate);
    }
    if (f[0] == "sine") {
        p.kind = Kind::Sine;
        return f.size() == 3 && ReadNumber(f[1], p.amplitude) && ReadNumber(f[2], p.frequency);
    }
    if (f[0] == "steps") {
        p.kind = Kind::Steps;
        if (f.size() < 3 || !ReadNumber(f[1], p.stepSeconds)) return false;
        for (std::size_t i = 2; i < f.size(); ++i)
            if (!ReadNumber(f[i], p.steps.emplace_back())) return false;
        return true;
    }
    return false;
}

}  // namespace

std::string ReadRateProfile(const std::string& text, sim::RateProfile& out) {
    sim::RateProfile profile;
    if (!Read(Fields(text), profile)) return Limits();
    if (const std::string why = sim::CheckRateProfile(profile); !why.empty())
        return why + "; " + Limits();
    out = profile;
    return {};
}

bool ParseRateProfile(const std::string& text, sim::RateProfile& out, std::string& error) {
    const std::string why = ReadRateProfile(text, out);
    if (why.empty()) return true;
    error = "Bad rate '" + text + "': " + why;
    return false;
}

}  // namespace gyro::app
