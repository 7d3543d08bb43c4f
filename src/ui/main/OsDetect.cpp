#include "ui/main/OsDetect.h"

#include <QString>
#include <QSysInfo>
#include <charconv>

namespace gyro::ui {

std::string OperatingSystemName(const SystemInfo& info) {
    if (info.platform != 1) return info.version > 5.0f ? "WinXP" : "WinNT";
    return info.build > 2000 ? "Win98" : "Win95";
}

SystemInfo LinuxSystemInfo(std::string_view kernelVersion) {
    // "6.1.0-18-amd64": up to three numbers separated by dots.
    int parts[3] = {0, 0, 0};
    const char* p = kernelVersion.data();
    const char* end = p + kernelVersion.size();
    for (int& part : parts) {
        auto [next, error] = std::from_chars(p, end, part);
        if (error != std::errc{}) break;
        p = next;
        if (p == end || *p != '.') break;
        ++p;
    }
    SystemInfo info;
    info.platform = 2;
    float minor = static_cast<float>(parts[1]);
    while (minor >= 1.0f) minor /= 10.0f;
    info.version = static_cast<float>(parts[0]) + minor;
    info.build = parts[2];
    return info;
}

SystemInfo CurrentSystemInfo() {
    return LinuxSystemInfo(QSysInfo::kernelVersion().toStdString());
}

}  // namespace gyro::ui
