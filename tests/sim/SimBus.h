#pragma once

// A small bus master over the simulated sensor for the tests: register reads
// and writes made of frames exactly as the program sends them.

#include <cmath>
#include <cstdint>
#include <vector>

#include "sim/SimSensor.h"

namespace gyro::sim::testing {

inline std::int32_t signExtend(std::uint16_t raw, int width) {
    const std::int32_t m = 1 << (width - 1);
    return (raw & (m - 1)) - (raw & m);
}

struct SimBus {
    explicit SimBus(SensorOptions options = {}) : sensor(clock, std::move(options)) {}

    // High byte to the odd address first, then the low byte.
    void write(std::uint8_t address, std::uint16_t value) {
        sensor.transfer(static_cast<std::uint16_t>(0x8000 | ((address + 1) << 8) | (value >> 8)));
        sensor.transfer(static_cast<std::uint16_t>(0x8000 | (address << 8) | (value & 0xFF)));
    }
    std::uint16_t read(std::uint8_t address) {
        sensor.transfer(static_cast<std::uint16_t>(address << 8));
        return sensor.transfer(static_cast<std::uint16_t>(address << 8));
    }
    double lsb() {
        switch ((read(addr::Sens_Avg) >> 8) & 7) {
            case 2:
                return 0.03663;
            case 1:
                return 0.018315;
            default:
                return 0.07326;
        }
    }
    // One rate reading per internal sample, in degrees per second.
    std::vector<double> rates(int count) {
        const double scale = lsb();
        std::vector<double> out;
        for (int i = 0; i < count; ++i) {
            clock.advance(sensor.samplePeriod());
            out.push_back(signExtend(read(addr::Gyro_Out), 14) * scale);
        }
        return out;
    }
    // Mean over count samples, after the filter has settled on the present setting.
    double meanRate(int count) {
        rates(kSettle);
        double sum = 0;
        for (double r : rates(count)) sum += r;
        return sum / count;
    }

    static constexpr int kSettle = 130;  // longer than the longest filter
    VirtualClock clock{100.0};
    SimSensor sensor;
};

inline double mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
}

inline double stddev(const std::vector<double>& v) {
    const double m = mean(v);
    double s = 0;
    for (double x : v) s += (x - m) * (x - m);
    return std::sqrt(s / static_cast<double>(v.size() - 1));
}

// Only white rate noise, with no analog band limit at the sample rates used.
inline SensorOptions whiteOnly(double density = 0.05, std::uint64_t seed = 7) {
    SensorOptions o = idealOptions(seed);
    o.whiteNoiseDensity = density;
    return o;
}

inline constexpr std::uint16_t kWideBandTaps1 = 0x0480;  // 320 deg/s, 300 Hz, 1 tap

}  // namespace gyro::sim::testing
