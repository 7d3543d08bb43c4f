#include "device/PortIo.h"

#include "core/Trace.h"

namespace gyro {

void TracingPortIo::vbOut(std::uint16_t port, std::uint8_t value) {
    inner_.vbOut(port, value);
    if (trace_.on(Trace::Port))
        trace_.line(Trace::Port, "port out " + HexDigits(port, 4) + " " + HexDigits(value, 2));
}

std::uint8_t TracingPortIo::vbInp(std::uint16_t port) {
    const std::uint8_t value = inner_.vbInp(port);
    if (trace_.on(Trace::Port))
        trace_.line(Trace::Port, "port in " + HexDigits(port, 4) + " -> " + HexDigits(value, 2));
    return value;
}

}  // namespace gyro
