#pragma once
// Calibrated busy-wait used for SPI timing and the pauses after register writes.

#include <cstdint>
#include <functional>

namespace gyro {

class Delay {
  public:
    using Clock = std::function<double()>;  // seconds, monotonic
    using BusyIndicator = std::function<void(bool busy)>;

    Delay();
    explicit Delay(Clock clock);

    // Busy-waits about ms milliseconds in steps of 0.01 ms. An argument of 0 returns at
    // once; anything else below 0.01 is raised to 0.01 and written back to the caller.
    void DelayMs(float& ms);
    void DelayMs(float&& ms) {
        float value = ms;
        DelayMs(value);
    }

    // Measures LoopCount (about 4 s). A non-empty command line starts the search lower.
    void CalibrateDelay(bool commandLineNonEmpty = false);

    // Outer steps DelayMs makes for an argument already raised to 0.01.
    static std::int32_t OuterSteps(float ms);

    // After the measurements, the calibration checks a few short pauses and raises the
    // count when they come out too short.
    static constexpr float kCheckPauseMs = 10.0f;
    static constexpr int kCheckPauses = 3;

    // Shows the busy pointer while the calibration runs.
    void setBusyIndicator(BusyIndicator indicator) { busy_ = std::move(indicator); }

    // Replaces the counting loop (tests drive the calibration with a scripted clock).
    using Spin = std::function<void(std::int32_t outerSteps, std::int32_t loopCount)>;
    void setSpin(Spin spin) { spin_ = std::move(spin); }

    // For a calibration kept from an earlier run on the same machine.
    void useCalibration(std::int32_t loopCount);

    std::int32_t LoopCount = 1000;
    bool DelayCalibrated = false;

  private:
    double measure(float ms);
    Clock clock_;
    BusyIndicator busy_;
    Spin spin_;
};

double MonotonicSeconds();

}  // namespace gyro
