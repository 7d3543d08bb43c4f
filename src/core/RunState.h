#pragma once
// Flags shared by several windows during a run.

#include <string>

namespace gyro {

struct RunState {
    std::string OperatingSystem;     // "Win95", "Win98", "WinNT" or "WinXP"
    bool PortDriverStarted = false;  // port access set up in this run
    bool LoopStop = true;            // asks a running loop to stop
};

}  // namespace gyro
