#include "sim/SimClock.h"

#include <chrono>

namespace gyro::sim {

Clock::~Clock() = default;

double SteadyClock::now() const {
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace gyro::sim
