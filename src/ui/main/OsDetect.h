#pragma once
// The operating-system family the program runs on, in the four names the windows test
// ("Win95", "Win98", "WinNT", "WinXP"). The NT-family names mean that port access must be
// set up before the parallel port is first touched.

#include <string>
#include <string_view>

#include "interface/portdriver/PortDriver.h"

namespace gyro::ui {

struct SystemInfo {
    int platform = 0;      // 1: the 95/98 family; anything else: the NT family
    float version = 0.0f;  // major.minor
    int build = 0;
};

// platform != 1: version > 5 -> "WinXP", else "WinNT"; platform 1: build > 2000 -> "Win98",
// else "Win95".
std::string OperatingSystemName(const SystemInfo& info);

// Linux counts as the NT family (port access needs the port claimed first): platform 2,
// the kernel's major.minor as the version and its patch level as the build.
SystemInfo LinuxSystemInfo(std::string_view kernelVersion);
SystemInfo CurrentSystemInfo();

using gyro::IsNtFamily;

}  // namespace gyro::ui
