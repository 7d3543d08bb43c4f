#pragma once
// The port backend of the "Auto" choice: the ppdev driver, or raw port I/O when the
// program runs as root and no ppdev device serves the base address.

#include <cstdint>
#include <string>

#include "backends/ppdev/PpdevPortIo.h"
#include "backends/rawio/RawPortIo.h"
#include "device/PortIo.h"

namespace gyro::backends {

class SystemPortIo : public PortIo {
  public:
    explicit SystemPortIo(PpdevPaths paths = {}, RawIoSystem raw = {});

    std::string claim(std::uint16_t base) override;
    void vbOut(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t vbInp(std::uint16_t port) override;
    std::string takeAccessFailure() override;

    // Which backend serves the port after a successful claim ("ppdev", "raw"), else empty.
    std::string active() const;

  private:
    PpdevPortIo ppdev_;
    RawPortIo raw_;
    bool runningAsRoot_;
    PortIo* active_ = nullptr;
    std::string unclaimedAccess_;
};

}  // namespace gyro::backends
