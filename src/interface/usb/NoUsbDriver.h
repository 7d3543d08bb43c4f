#pragma once
// An adapter driver with no boards behind it: every device file fails to open. For a stack
// without the USB interface, and for tests of the other paths.

#include "interface/usb/UsbDriver.h"

namespace gyro::usb {

class NoUsbDriver : public UsbDriver {
  public:
    Handle open(const std::string&) override { return 0; }
    bool request(Handle, std::uint32_t, const std::uint8_t*, std::size_t, std::uint8_t*,
                 std::size_t, std::uint32_t& bytesReturned) override {
        bytesReturned = 0;
        return false;
    }
    void close(Handle) override {}
};

}  // namespace gyro::usb
