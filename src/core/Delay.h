#pragma once
// The busy-wait used for SPI timing and the pauses after register writes. A pause counts
// the empty loop until the monotonic clock says it has lasted as long as asked, so it is
// never shorter than asked however the processor's speed changes under it.

#include <cstdint>
#include <functional>

namespace gyro {

class Delay {
  public:
    using Clock = std::function<double()>;  // seconds, monotonic
    using BusyIndicator = std::function<void(bool busy)>;

    Delay();
    explicit Delay(Clock clock);

    // Busy-waits ms milliseconds in steps of 0.01 ms, never less. An argument of 0 returns
    // at once; anything else below 0.01 is raised to 0.01 and written back to the caller.
    void DelayMs(float& ms);
    void DelayMs(float&& ms) {
        float value = ms;
        DelayMs(value);
    }

    // Measures LoopCount over kMeasureMs (the start-up's busy pointer shows meanwhile).
    // Runs by itself before the first pause when nobody called it first.
    void CalibrateDelay();

    // Outer steps DelayMs makes for an argument already raised to 0.01.
    static std::int32_t OuterSteps(float ms);

    static constexpr double kStepSeconds = 1e-5;
    static constexpr double kMeasureMs = 0.25;

    // Shows the busy pointer while the calibration runs.
    void setBusyIndicator(BusyIndicator indicator) { busy_ = std::move(indicator); }

    // Replaces the wait (tests record the steps of every pause instead of waiting).
    using Spin = std::function<void(std::int32_t outerSteps, std::int32_t loopCount)>;
    void setSpin(Spin spin) { spin_ = std::move(spin); }

    // Marks the delay ready without measuring (tests, and callers that set LoopCount).
    void useCalibration(std::int32_t loopCount);

    // Turns of the pause's loop in 10 microseconds when CalibrateDelay measured it: how
    // fast the processor ran then. Pauses do not depend on it.
    std::int32_t LoopCount = 1000;
    bool DelayCalibrated = false;
    // Step of the clock in seconds (0 for a clock given to the constructor). Every pause
    // adds it, so a clock read just before its next tick cannot make a pause short.
    double clockResolution() const { return resolution_; }

  private:
    void waitSeconds(double seconds);
    Clock clock_;  // empty: the system's monotonic clock, read inline
    BusyIndicator busy_;
    Spin spin_;
    double resolution_ = 0.0;
};

double MonotonicSeconds();

}  // namespace gyro
