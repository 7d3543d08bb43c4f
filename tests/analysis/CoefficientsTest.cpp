// Reading the noise coefficients off curves whose coefficients are known: noise-free
// curves of the model, and the curves of synthetic records.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Synthetic.h"
#include "analysis/NoiseCoefficients.h"

namespace gyro::analysis {
namespace {

struct Model {
    double arw = 0.0;   // deg/sqrt(s)
    double bias = 0.0;  // deg/h
    double rrw = 0.0;   // deg/s/sqrt(s)
};

// The Allan deviation of the model at octave taus from tau0, with the confidence of a
// very long record.
std::vector<AllanPoint> ModelCurve(const Model& model, double tau0, double tauMax) {
    std::vector<AllanPoint> points;
    const std::size_t samples = std::size_t{1} << 40;
    for (std::uint64_t m = 1; static_cast<double>(m) * tau0 <= tauMax; m *= 2) {
        AllanPoint p;
        p.m = m;
        p.tau = static_cast<double>(m) * tau0;
        const double floor = kFlickerFloor * model.bias / 3600.0;
        p.adev = std::sqrt(model.arw * model.arw / p.tau + floor * floor +
                           model.rrw * model.rrw * p.tau / 3.0);
        p.edf = WhiteRateEdf(samples, m);
        p.terms = samples + 1 - 2 * m;
        const Interval ci = ConfidenceInterval(p.adev, p.edf);
        p.lower = ci.lower;
        p.upper = ci.upper;
        points.push_back(p);
    }
    return points;
}

struct ModelCase {
    const char* name;
    Model model;
    double tauMax;
    bool arw, bias, rrw;  // visible
};

TEST(Coefficients, ReadFromModelCurves) {
    const ModelCase cases[] = {
        {"all three, well apart", {0.005, 10.0, 1e-5}, 1e7, true, true, true},
        {"white and flicker", {0.005, 10.0, 0.0}, 1e5, true, true, false},
        {"white only", {0.05, 0.0, 0.0}, 1e4, true, false, false},
        {"rate random walk only", {0.0, 0.0, 2e-4}, 1e4, false, false, true},
        {"flicker and rate random walk", {0.0, 25.0, 2e-4}, 1e6, false, true, true},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto curve = ModelCurve(c.model, 0.01, c.tauMax);
        const NoiseCoefficients n = ReadCoefficients(curve);
        ASSERT_EQ(n.angleRandomWalk.visible, c.arw);
        ASSERT_EQ(n.biasInstability.visible, c.bias);
        ASSERT_EQ(n.rateRandomWalk.visible, c.rrw);
        if (c.arw) {
            EXPECT_NEAR(n.angleRandomWalk.value / (60.0 * c.model.arw), 1.0, 0.05);
            EXPECT_LE(n.angleRandomWalk.tauLow, 0.02);
            EXPECT_LT(n.angleRandomWalk.tauHigh, n.biasInstability.visible ? 10.0 : 1e5);
        }
        if (c.bias) {
            EXPECT_NEAR(n.biasInstability.value / c.model.bias, 1.0, 0.05);
            EXPECT_LE(n.biasInstability.tauLow, n.biasInstability.tauRead);
            EXPECT_GE(n.biasInstability.tauHigh, n.biasInstability.tauRead);
        }
        if (c.rrw) {
            EXPECT_NEAR(n.rateRandomWalk.value / (216000.0 * c.model.rrw), 1.0, 0.1);
            EXPECT_GT(n.rateRandomWalk.tauLow, n.biasInstability.visible ? 100.0 : 0.0);
        }
    }
}

TEST(Coefficients, WhiteNoiseRecordShowsNoFloorDespiteItsNoisyEnd) {
    const double fs = 100.0, density = 0.02;
    const auto rates = testing::WhiteNoise(200000, density * std::sqrt(fs), 11);
    for (const auto kind : {TauChoice::Kind::Octave, TauChoice::Kind::PerDecade}) {
        const auto m = AveragingFactors({kind, 10, {}}, rates.size(), 1.0 / fs);
        const AllanCurve curve = OverlappingAllan(rates, 1.0 / fs, m);
        const NoiseCoefficients n = ReadCoefficients(curve.points);
        ASSERT_TRUE(n.angleRandomWalk.visible);
        EXPECT_NEAR(n.angleRandomWalk.value / (60.0 * density), 1.0, 0.03);
        EXPECT_FALSE(n.biasInstability.visible);
        EXPECT_FALSE(n.rateRandomWalk.visible);
    }
}

TEST(Coefficients, TooFewPointsShowNothing) {
    const NoiseCoefficients none = ReadCoefficients({});
    EXPECT_FALSE(none.angleRandomWalk.visible);
    EXPECT_FALSE(none.biasInstability.visible);
    EXPECT_FALSE(none.rateRandomWalk.visible);
    const CoefficientRows rows = DescribeCoefficients(none);
    EXPECT_EQ(rows.rows[0].name, "Angle random walk");
    EXPECT_EQ(rows.rows[1].value, "not visible");
    EXPECT_EQ(rows.rows[2].unit, "deg/h/sqrt(h)");
}

}  // namespace
}  // namespace gyro::analysis
