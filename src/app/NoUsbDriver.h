#pragma once
// An adapter driver with no boards behind it: every device file fails to open.

#include "interface/usb/UsbDriver.h"

namespace gyro::app {

class NoUsbDriver : public usb::UsbDriver {
  public:
    Handle open(const std::string&) override { return 0; }
    bool request(Handle, std::uint32_t, const std::uint8_t*, std::size_t, std::uint8_t*,
                 std::size_t, std::uint32_t& bytesReturned) override {
        bytesReturned = 0;
        return false;
    }
    void close(Handle) override {}
};

}  // namespace gyro::app
