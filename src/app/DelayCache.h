#pragma once
// Keeps the delay calibration between runs on the same machine. A kept LoopCount is used
// only after a quick check that it still times a pause well (never short, at most a little
// long); otherwise the delay is calibrated again and the new count kept.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace gyro {
class Delay;
}

namespace gyro::app {

struct DelayCacheOptions {
    std::filesystem::path file;     // empty: DefaultDelayCacheFile()
    std::string machine;            // empty: CpuModel()
    std::function<double()> clock;  // seconds, monotonic; empty: the system's
};

// $XDG_CACHE_HOME/gyroeval/delay-calibration, or ~/.cache/gyroeval/delay-calibration.
std::filesystem::path DefaultDelayCacheFile();
// The processor's model name from /proc/cpuinfo ("unknown" when it cannot be read).
std::string CpuModel();

// The kept LoopCount for this machine, if the file holds one.
std::optional<std::int32_t> ReadDelayCache(const std::filesystem::path& file,
                                           const std::string& machine);
bool WriteDelayCache(const std::filesystem::path& file, const std::string& machine,
                     std::int32_t loopCount);

// Length of the check pause and how far it may be off: short pauses are the danger.
inline constexpr float kCheckPauseMs = 20.0f;
inline constexpr double kCheckShortTolerance = 0.10;
inline constexpr double kCheckLongTolerance = 0.25;
inline constexpr const char* kCalibratingNotice = "Calibrating the delay loop (a few seconds)...";

// Reuses a kept calibration that passes the check, else calibrates (telling `notify`
// first, since it takes several seconds) and keeps the result. Returns true when a kept
// calibration was reused.
bool CalibrateOrReuse(Delay& delay, bool commandLine,
                      const std::function<void(const std::string&)>& notify,
                      const DelayCacheOptions& options = {});

}  // namespace gyro::app
