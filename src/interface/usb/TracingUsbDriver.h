#pragma once
// Passes every driver call on and writes the adapter packets to the bus trace:
//   usb open Ezusb-0 ok|fail
//   usb out 0 0D 01 02 95 12 94 34        (bulk write: pipe, bytes sent; " fail" on failure)
//   usb in 1 -> 00 00 12 34               (bulk read: pipe, bytes received; "fail" on failure)
//   usb ioctl 222004 ok|fail              (every other request)

#include "interface/usb/UsbDriver.h"

namespace gyro {
class Trace;
}

namespace gyro::usb {

class TracingUsbDriver : public UsbDriver {
  public:
    TracingUsbDriver(UsbDriver& inner, const Trace& trace) : inner_(inner), trace_(trace) {}

    Handle open(const std::string& deviceName) override;
    bool request(Handle handle, std::uint32_t code, const std::uint8_t* in, std::size_t inSize,
                 std::uint8_t* out, std::size_t outSize, std::uint32_t& bytesReturned) override;
    void close(Handle handle) override { inner_.close(handle); }
    void idle() override { inner_.idle(); }

    UsbDriver& inner() { return inner_; }

  private:
    UsbDriver& inner_;
    const Trace& trace_;
};

}  // namespace gyro::usb
