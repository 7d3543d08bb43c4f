#pragma once
// The windowed program's command line:
//   gyroeval [--simulate] [--sim-state FILE] [--sim-reset] [--seed N] [--sim-rate RATE]

#include <string>
#include <vector>

#include "app/Stack.h"

namespace gyro::ui {

struct GuiOptions {
    app::Options stack;
    bool help = false;
    std::string error;  // empty when the command line was understood
};

// `arguments` without the program name (and without the toolkit's own options).
GuiOptions ParseGuiOptions(const std::vector<std::string>& arguments);

inline constexpr const char* kGuiUsage =
    "usage: gyroeval [--simulate] [--sim-state FILE] [--sim-reset] [--seed N]\n"
    "                [--sim-rate RATE]\n"
    "  --simulate        run on the simulated sensor, port and adapter boards\n"
    "  --sim-state FILE  the simulated board's state file (default: beside CommPort.cfg,\n"
    "                    shared with gyroeval-cli)\n"
    "  --sim-reset       power-cycle the simulated board first\n"
    "  --seed N          seed of the simulated sensor's noise\n"
    "  --sim-rate RATE   the rate the simulated sensor is turned at: DEG_S (constant,\n"
    "                    -1000 to 1000) or sine:AMPL:HZ (peak deg/s, hertz)\n";

}  // namespace gyro::ui
