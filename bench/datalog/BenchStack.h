#pragma once
// The product's stack on the simulated board, in a scratch folder, with the delay
// calibrated as at start-up, on the parallel port or the adapter; and the figures' helpers.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Stack.h"
#include "cli/UsbCommands.h"
#include "datalog/DatalogFormat.h"

namespace gyro::bench {

inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Spread {
    double min = 0, median = 0, max = 0;
};
inline Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

inline long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class BenchStack {
  public:
    // interfaceType 1: the simulated parallel port; 2: the simulated adapter; 0: none.
    explicit BenchStack(std::int16_t interfaceType) {
        char pattern[] = "/tmp/gyroeval-bench-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        options_.simulate = true;
        options_.configFile = folder_ / "CommPort.cfg";
        SavePortConfig(PortConfig{interfaceType, 0x378, 0, 24715}, options_.configFile);
        stack = std::make_unique<app::Stack>(options_, messages);
        stack->delay.CalibrateDelay();
        if (interfaceType == 1) {
            stack->port().claim(0x378);
            stack->parallel().ParPortInit();
        } else if (interfaceType == 2) {
            const std::string error = cli::PrepareUsbInterface(*stack);
            if (!error.empty()) std::fprintf(stderr, "adapter: %s\n", error.c_str());
        }
        stack->regs().SetGyroScale();
    }
    ~BenchStack() {
        stack.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    const std::filesystem::path& folder() const { return folder_; }

    // Reads per second of the channels, `samples` times each, as the datalog reads them.
    double rawSamplesPerSecond(const datalog::Settings& s, std::uint64_t samples) {
        const double start = Now();
        for (std::uint64_t i = 0; i < samples; ++i)
            for (int k = 1; k <= datalog::kChannelCount; ++k)
                if (s.channels[k]) stack->regs().ReadReg(datalog::kChannels[k].index);
        return static_cast<double>(samples) / (Now() - start);
    }

    MessageRecorder messages;
    std::unique_ptr<app::Stack> stack;

  private:
    std::filesystem::path folder_;
    app::Options options_;
};

}  // namespace gyro::bench
