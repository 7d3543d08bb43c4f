#include "interface/usb/TracingUsbDriver.h"

#include "core/Trace.h"

namespace gyro::usb {

namespace {

std::string Bytes(const std::uint8_t* data, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += " " + HexDigits(data[i], 2);
    return text;
}

std::string PipeOf(const std::uint8_t* in, std::size_t inSize) {
    std::uint32_t pipe = 0;
    for (std::size_t i = 0; i < inSize && i < 4; ++i) pipe |= std::uint32_t{in[i]} << (8 * i);
    return std::to_string(pipe);
}

}  // namespace

UsbDriver::Handle TracingUsbDriver::open(const std::string& deviceName) {
    const Handle handle = inner_.open(deviceName);
    trace_.line(Trace::Usb, "usb open " + deviceName + (handle != 0 ? " ok" : " fail"));
    return handle;
}

bool TracingUsbDriver::request(Handle handle, std::uint32_t code, const std::uint8_t* in,
                               std::size_t inSize, std::uint8_t* out, std::size_t outSize,
                               std::uint32_t& bytesReturned) {
    const bool ok = inner_.request(handle, code, in, inSize, out, outSize, bytesReturned);
    if (!trace_.on(Trace::Usb)) return ok;
    switch (code) {
        case request::BulkWrite:
            trace_.line(Trace::Usb, "usb out " + PipeOf(in, inSize) + Bytes(out, outSize) +
                                        (ok ? "" : " fail"));
            break;
        case request::BulkRead: {
            const std::size_t got = bytesReturned < outSize ? bytesReturned : outSize;
            trace_.line(Trace::Usb, "usb in " + PipeOf(in, inSize) + " ->" +
                                        (ok ? Bytes(out, got) : std::string(" fail")));
            break;
        }
        default:
            trace_.line(Trace::Usb, "usb ioctl " + HexDigits(code, 6) + (ok ? " ok" : " fail"));
            break;
    }
    return ok;
}

}  // namespace gyro::usb
