#pragma once
// A live recording of the rate output: Gyro_Out read through RegisterAccess as fast as
// the interface allows, each new sample counted once by its new-data flag, so the record
// has the sensor's own sample period and not the reading speed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace gyro {
class RegisterAccess;
}

namespace gyro::analysis {

struct RecordProgress {
    double elapsed = 0.0;   // seconds since the recording began
    double duration = 0.0;  // seconds asked for
    std::size_t samples = 0;
};

struct RecordHooks {
    std::function<double()> clock;  // monotonic seconds
    // Called after every read; false ends the recording early (a cancel). The window
    // processes its events here; tests move their virtual clock.
    std::function<bool(const RecordProgress&)> poll;
};

struct LiveRecording {
    std::vector<double> rates;  // deg/s
    double tau0 = 0.0;          // the sensor's sample period (s)
    double elapsed = 0.0;
    bool cancelled = false;
    // Samples the sensor made in that time that the reads did not catch (a slow
    // interface); 0 when every one was counted.
    std::size_t missed = 0;
};

LiveRecording RecordRate(RegisterAccess& regs, double seconds, const RecordHooks& hooks);

}  // namespace gyro::analysis
