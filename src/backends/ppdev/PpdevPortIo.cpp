#include "backends/ppdev/PpdevPortIo.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/Trace.h"

namespace gyro::backends {

namespace {

constexpr std::uint16_t kStatusOffset = 1;
constexpr std::uint16_t kControlOffset = 2;
constexpr std::uint8_t kEmptyBus = 0xFF;

std::string HexAddress(std::uint32_t address) {
    return "0x" + HexDigits(address, 4);
}

std::optional<int> PortNumber(const std::string& name) {
    static constexpr std::string_view kPrefix = "parport";
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0)
        return std::nullopt;
    int n = 0;
    for (std::size_t i = kPrefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
        n = n * 10 + (name[i] - '0');
        if (n > 9999) return std::nullopt;
    }
    return n;
}

std::string Listing(const std::vector<ParportEntry>& ports) {
    std::string text;
    for (const ParportEntry& p : ports) {
        if (p.addresses.empty()) continue;
        if (!text.empty()) text += ", ";
        text += "parport" + std::to_string(p.number) + " at " + HexAddress(p.addresses.front());
    }
    return text;
}

int SystemOpen(const char* path, int flags) {
    return ::open(path, flags);
}

}  // namespace

std::vector<ParportEntry> ListParports(const std::filesystem::path& procRoot) {
    std::vector<ParportEntry> ports;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(procRoot, ec)) {
        const auto number = PortNumber(entry.path().filename().string());
        if (!number) continue;
        ParportEntry port;
        port.number = *number;
        std::ifstream file(entry.path() / "base-addr");
        std::string line;
        std::getline(file, line);
        std::istringstream numbers(line);
        for (long long value; numbers >> value;) {
            if (value < 0 || value > 0xFFFFFFFFLL) break;
            port.addresses.push_back(static_cast<std::uint32_t>(value));
        }
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(),
              [](const ParportEntry& a, const ParportEntry& b) { return a.number < b.number; });
    return ports;
}

PpdevPortIo::PpdevPortIo(PpdevPaths paths) : paths_(std::move(paths)) {
    if (!paths_.open) paths_.open = SystemOpen;
}

PpdevPortIo::~PpdevPortIo() {
    release();
}

void PpdevPortIo::release() {
    if (fd_ < 0) return;
    ioctl(fd_, PPRELEASE);
    ::close(fd_);
    fd_ = -1;
    device_.clear();
}

std::string PpdevPortIo::fail(Failure failure, std::string text) {
    failure_ = failure;
    return text;
}

std::string PpdevPortIo::claim(std::uint16_t base) {
    if (fd_ >= 0 && base == base_) return {};
    release();
    failure_ = Failure::None;

    const std::vector<ParportEntry> ports = ListParports(paths_.procRoot);
    const auto match = std::find_if(ports.begin(), ports.end(), [base](const ParportEntry& p) {
        return !p.addresses.empty() && p.addresses.front() == base;
    });
    const std::string where = "No parallel port at base address " + HexAddress(base) + ": ";
    if (match == ports.end()) {
        const std::string listing = Listing(ports);
        if (listing.empty())
            return fail(Failure::NoPort, where + paths_.procRoot.string() +
                                             " lists no ports (load the parallel port driver: "
                                             "sudo modprobe parport_pc ppdev)");
        return fail(Failure::NoPort, where + paths_.procRoot.string() + " lists " + listing +
                                         " (choose one of these base addresses)");
    }

    const std::string node =
        (paths_.devRoot / ("parport" + std::to_string(match->number))).string();
    const int fd = paths_.open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENXIO || error == ENODEV)
            return fail(Failure::NoDevice, "No device " + node + " for the parallel port at " +
                                               HexAddress(base) +
                                               ": load the ppdev module (sudo modprobe ppdev)");
        if (error == EACCES || error == EPERM)
            return fail(Failure::Permission,
                        "Permission denied on " + node +
                            ": add your user to the group lp (sudo adduser $USER lp) and log "
                            "in again");
        return fail(Failure::NoDevice, "Cannot open " + node + ": " + std::strerror(error));
    }
    if (ioctl(fd, PPCLAIM) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(Failure::ClaimFailed, "Cannot claim " + node + ": " + std::strerror(error) +
                                              " (is it a parallel port in use by another "
                                              "program?)");
    }
    fd_ = fd;
    base_ = base;
    device_ = node;
    return {};
}

void PpdevPortIo::noteAccessFailure(const char* what) {
    if (!accessFailure_.empty()) return;
    accessFailure_ = fd_ < 0 ? std::string("the parallel port is not claimed")
                             : device_ + ": " + what + ": " + std::strerror(errno);
}

std::string PpdevPortIo::takeAccessFailure() {
    std::string why;
    why.swap(accessFailure_);
    return why;
}

void PpdevPortIo::vbOut(std::uint16_t port, std::uint8_t value) {
    if (fd_ < 0) return noteAccessFailure("");
    unsigned char byte = value;
    if (port == base_) {
        if (ioctl(fd_, PPWDATA, &byte) != 0) noteAccessFailure("writing the data register");
    } else if (port == base_ + kControlOffset) {
        if (ioctl(fd_, PPWCONTROL, &byte) != 0) noteAccessFailure("writing the control register");
    }
    // The status register (base + 1) has no outputs; a write to it changes nothing.
}

std::uint8_t PpdevPortIo::vbInp(std::uint16_t port) {
    if (fd_ < 0) {
        noteAccessFailure("");
        return kEmptyBus;
    }
    unsigned char byte = kEmptyBus;
    unsigned long request = 0;
    if (port == base_) {
        request = PPRDATA;
    } else if (port == base_ + kStatusOffset) {
        request = PPRSTATUS;
    } else if (port == base_ + kControlOffset) {
        request = PPRCONTROL;
    } else {
        return kEmptyBus;
    }
    if (ioctl(fd_, request, &byte) != 0) {
        noteAccessFailure("reading the port");
        return kEmptyBus;
    }
    return byte;
}

}  // namespace gyro::backends
