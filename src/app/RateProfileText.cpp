#include "app/RateProfileText.h"

#include <charconv>
#include <cmath>
#include <string_view>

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

std::string Limits() {
    return "give DEG_S from -1000 to 1000, or sine:AMPL:HZ with AMPL 0 to 1000 (deg/s) and "
           "HZ 0 to 1000";
}

}  // namespace

bool ParseRateProfile(const std::string& text, sim::RateProfile& out, std::string& error) {
    const std::string_view t(text);
    constexpr std::string_view kSine = "sine:";
    sim::RateProfile profile;
    if (t.substr(0, kSine.size()) == kSine) {
        const std::string_view rest = t.substr(kSine.size());
        const std::size_t colon = rest.find(':');
        double amplitude = 0.0, frequency = 0.0;
        if (colon == std::string_view::npos || !ReadNumber(rest.substr(0, colon), amplitude) ||
            !ReadNumber(rest.substr(colon + 1), frequency) || amplitude < 0 ||
            amplitude > kMaxSimAmplitude || frequency < 0 || frequency > kMaxSimFrequency) {
            error = "Bad rate '" + text + "': " + Limits();
            return false;
        }
        profile.kind = sim::RateProfile::Kind::Sine;
        profile.amplitude = amplitude;
        profile.frequency = frequency;
    } else {
        double rate = 0.0;
        if (!ReadNumber(t, rate) || std::abs(rate) > kMaxSimRate) {
            error = "Bad rate '" + text + "': " + Limits();
            return false;
        }
        profile.kind = sim::RateProfile::Kind::Constant;
        profile.rate = rate;
    }
    out = profile;
    return true;
}

}  // namespace gyro::app
