#pragma once
// Parallel-port access through the kernel's ppdev driver (/dev/parportN). The base
// address the program knows is mapped to a port through
// /proc/sys/dev/parport/parportN/base-addr. Every access is one ioctl, issued at once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/PortIo.h"

namespace gyro::backends {

// Where the kernel shows its ports; tests point these at a fake tree.
struct PpdevPaths {
    std::filesystem::path procRoot = "/proc/sys/dev/parport";
    std::filesystem::path devRoot = "/dev";
    // Opens the device node; replaced by tests that need a particular failure.
    std::function<int(const char* path, int flags)> open;
};

// A port the kernel lists: its number N (/dev/parportN) and the addresses in base-addr.
struct ParportEntry {
    int number = -1;
    std::vector<std::uint32_t> addresses;  // the base first, then e.g. the ECP registers
};

// Reads every parportN entry under procRoot, ordered by number.
std::vector<ParportEntry> ListParports(const std::filesystem::path& procRoot);

class PpdevPortIo : public PortIo {
  public:
    enum class Failure { None, NoPort, NoDevice, Permission, ClaimFailed };

    explicit PpdevPortIo(PpdevPaths paths = {});
    ~PpdevPortIo() override;
    PpdevPortIo(const PpdevPortIo&) = delete;
    PpdevPortIo& operator=(const PpdevPortIo&) = delete;

    // Opens /dev/parportN for the port at this base address and claims it. Returns an
    // empty text on success, otherwise what is missing and how to get access.
    std::string claim(std::uint16_t base) override;
    Failure lastFailure() const { return failure_; }
    // The device node claimed, e.g. "/dev/parport0"; empty before a successful claim.
    const std::string& device() const { return device_; }

    // Data register (base): PPWDATA / PPRDATA; status (base + 1): PPRSTATUS (writes are
    // ignored: the status lines are inputs); control (base + 2): PPWCONTROL / PPRCONTROL.
    // Without a claimed port, or at other addresses, writes do nothing and reads give 0xFF
    // as an empty bus does.
    void vbOut(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t vbInp(std::uint16_t port) override;
    // An access without a claimed port, or an ioctl the driver refused (the port gone).
    std::string takeAccessFailure() override;

  private:
    void noteAccessFailure(const char* what);

    std::string fail(Failure failure, std::string text);
    void release();

    PpdevPaths paths_;
    int fd_ = -1;
    std::uint16_t base_ = 0;
    std::string device_;
    Failure failure_ = Failure::None;
    std::string accessFailure_;
};

}  // namespace gyro::backends
