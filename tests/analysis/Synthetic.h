#pragma once
// Records of known noise for the analysis tests, from a fixed seed.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace gyro::analysis::testing {

// White rate noise of standard deviation sigma per sample.
inline std::vector<double> WhiteNoise(std::size_t n, double sigma, std::uint64_t seed = 5,
                                      double offset = 0.0) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> normal(0.0, sigma);
    std::vector<double> v(n);
    for (double& x : v) x = offset + normal(gen);
    return v;
}

// A rate that walks: each sample adds k sqrt(tau0) times a unit normal step.
inline std::vector<double> RateRandomWalk(std::size_t n, double k, double tau0,
                                          std::uint64_t seed = 9) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> v(n);
    double r = 0.0;
    for (double& x : v) x = (r += k * std::sqrt(tau0) * normal(gen));
    return v;
}

}  // namespace gyro::analysis::testing
