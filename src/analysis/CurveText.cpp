#include "analysis/CurveText.h"

#include <charconv>

namespace gyro::analysis {

std::string ExactNumber(double value) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string CurveCsv(const AllanCurve& curve) {
    std::string text = "tau,adev,lower,upper,terms\n";
    for (const AllanPoint& p : curve.points)
        text += ExactNumber(p.tau) + ',' + ExactNumber(p.adev) + ',' + ExactNumber(p.lower) + ',' +
                ExactNumber(p.upper) + ',' + std::to_string(p.terms) + '\n';
    return text;
}

namespace {

std::string JsonReading(const CoefficientReading& r, const char* unit) {
    std::string text = "{\"visible\": " + std::string(r.visible ? "true" : "false");
    if (r.visible) {
        text += ", \"value\": " + ExactNumber(r.value) + ", \"unit\": \"" + unit +
                "\", \"tau_low\": " + ExactNumber(r.tauLow) +
                ", \"tau_high\": " + ExactNumber(r.tauHigh) +
                ", \"tau\": " + ExactNumber(r.tauRead);
    }
    return text + "}";
}

}  // namespace

std::string CurveJson(const AllanCurve& curve, const NoiseCoefficients& c) {
    std::string text = "{\"samples\": " + std::to_string(curve.samples) +
                       ", \"tau0\": " + ExactNumber(curve.tau0) + ", \"points\": [";
    for (std::size_t i = 0; i < curve.points.size(); ++i) {
        const AllanPoint& p = curve.points[i];
        text += std::string(i ? ", " : "") + "{\"tau\": " + ExactNumber(p.tau) +
                ", \"adev\": " + ExactNumber(p.adev) + ", \"lower\": " + ExactNumber(p.lower) +
                ", \"upper\": " + ExactNumber(p.upper) + ", \"terms\": " + std::to_string(p.terms) +
                "}";
    }
    text +=
        "], \"coefficients\": {\"angle_random_walk\": " + JsonReading(c.angleRandomWalk, kArwUnit) +
        ", \"bias_instability\": " + JsonReading(c.biasInstability, kBiasUnit) +
        ", \"rate_random_walk\": " + JsonReading(c.rateRandomWalk, kRrwUnit) + "}}\n";
    return text;
}

}  // namespace gyro::analysis
