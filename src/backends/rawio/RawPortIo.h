#pragma once
// Direct port I/O (ioperm, then inb/outb) for a process running as root. Only the three
// registers of the claimed port are ever touched.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "device/PortIo.h"

namespace gyro::backends {

// The system calls the backend needs; tests replace them.
struct RawIoSystem {
    std::function<uid_t()> effectiveUser;
    std::function<int(unsigned long from, unsigned long count, int on)> ioperm;
};

class RawPortIo : public PortIo {
  public:
    explicit RawPortIo(RawIoSystem system = {});
    ~RawPortIo() override;
    RawPortIo(const RawPortIo&) = delete;
    RawPortIo& operator=(const RawPortIo&) = delete;

    // Asks for access to base .. base + 2. Returns an empty text on success, otherwise why
    // not and how to get access.
    std::string claim(std::uint16_t base) override;
    bool claimed() const { return claimed_; }

    // Accesses outside the claimed registers do nothing (reads give 0xFF).
    void vbOut(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t vbInp(std::uint16_t port) override;

    // Whether this machine has port I/O instructions at all.
    static bool Supported();

  private:
    bool inRange(std::uint16_t port) const;

    RawIoSystem system_;
    bool claimed_ = false;
    std::uint16_t base_ = 0;
};

}  // namespace gyro::backends
