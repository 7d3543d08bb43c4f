#include "app/DelayCache.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/Delay.h"
#include "core/FileReplace.h"

namespace gyro::app {

namespace {
constexpr const char* kHeader = "gyroeval delay calibration 1";
constexpr int kCheckRuns = 3;

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}
}  // namespace

std::filesystem::path DefaultDelayCacheFile() {
    std::filesystem::path root;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
        root = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        root = std::filesystem::path(home) / ".cache";
    } else {
        root = std::filesystem::temp_directory_path();
    }
    return root / "gyroeval" / "delay-calibration";
}

std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) != 0) continue;
        const auto colon = line.find(':');
        if (colon != std::string::npos) return Trim(line.substr(colon + 1));
    }
    return "unknown";
}

std::optional<std::int32_t> ReadDelayCache(const std::filesystem::path& file,
                                           const std::string& machine) {
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line) || Trim(line) != kHeader) return std::nullopt;
    std::optional<std::string> cpu;
    std::optional<std::int32_t> count;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string key = line.substr(0, space);
        const std::string value = Trim(line.substr(space + 1));
        if (key == "cpu") {
            cpu = value;
        } else if (key == "loopcount") {
            char* end = nullptr;
            const long long n = std::strtoll(value.c_str(), &end, 10);
            if (end && *end == '\0' && !value.empty() && n >= 1 && n <= 2147483647LL)
                count = static_cast<std::int32_t>(n);
        }
    }
    if (!cpu || *cpu != machine || !count) return std::nullopt;
    return count;
}

bool WriteDelayCache(const std::filesystem::path& file, const std::string& machine,
                     std::int32_t loopCount) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ostringstream text;
    text << kHeader << '\n' << "cpu " << machine << '\n' << "loopcount " << loopCount << '\n';
    return ReplaceFileContents(file, text.str());
}

bool CalibrateOrReuse(Delay& delay, bool commandLine,
                      const std::function<void(const std::string&)>& notify,
                      const DelayCacheOptions& options) {
    const std::filesystem::path file =
        options.file.empty() ? DefaultDelayCacheFile() : options.file;
    const std::string machine = options.machine.empty() ? CpuModel() : options.machine;
    const std::function<double()> clock = options.clock ? options.clock : MonotonicSeconds;

    if (const auto kept = ReadDelayCache(file, machine)) {
        delay.useCalibration(*kept);
        // The median of a few runs, so one preempted run does not force a calibration.
        std::array<double, kCheckRuns> runs{};
        for (double& run : runs) {
            const double start = clock();
            float pause = kCheckPauseMs;
            delay.DelayMs(pause);
            run = (clock() - start) * 1000.0;
        }
        std::sort(runs.begin(), runs.end());
        // A pause that comes out short breaks the sensor's timing, so even the shortest run
        // must be close to nominal; a pause a little long only slows the program down.
        const double shortest = runs.front();
        const double median = runs[kCheckRuns / 2];
        if (shortest >= (1.0 - kCheckShortTolerance) * kCheckPauseMs &&
            median <= (1.0 + kCheckLongTolerance) * kCheckPauseMs)
            return true;
    }
    if (notify) notify(kCalibratingNotice);
    delay.CalibrateDelay(commandLine);
    WriteDelayCache(file, machine, delay.LoopCount);
    return false;
}

}  // namespace gyro::app
