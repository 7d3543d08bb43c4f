#pragma once
// The adapter's device driver as the program sees it: open a device file by name
// ("Ezusb-0" .. "Ezusb-3"), issue one of its request codes with input and output bytes,
// close. Backends: libusb (real boards) and the simulated adapter boards.

#include <cstddef>
#include <cstdint>
#include <string>

namespace gyro::usb {

// Request codes of the driver.
namespace request {
inline constexpr std::uint32_t GetPipeInfo = 0x222000;
inline constexpr std::uint32_t GetDeviceDescriptor = 0x222004;
inline constexpr std::uint32_t GetStringDescriptor = 0x222044;
inline constexpr std::uint32_t BulkRead = 0x22204E;
inline constexpr std::uint32_t BulkWrite = 0x222051;
}  // namespace request

class UsbDriver {
  public:
    using Handle = std::int32_t;  // 0: no handle

    virtual ~UsbDriver() = default;
    // Opens the device file; 0 when it cannot be opened.
    virtual Handle open(const std::string& deviceName) = 0;
    // Issues a request. `in` holds the input bytes, `out` receives up to outSize bytes;
    // bytesReturned is the count the driver reports. True on success.
    virtual bool request(Handle handle, std::uint32_t code, const std::uint8_t* in,
                         std::size_t inSize, std::uint8_t* out, std::size_t outSize,
                         std::uint32_t& bytesReturned) = 0;
    virtual void close(Handle handle) = 0;
    // No board is used until one is opened again ("None" chosen): a driver that keeps a
    // board open between operations lets it go, once the handles open now are closed.
    virtual void idle() {}
};

}  // namespace gyro::usb
