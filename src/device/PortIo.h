#pragma once
// Byte-wide access to I/O ports. Every call reaches the port at once, in program order.

#include <cstdint>

namespace gyro {

class PortIo {
public:
    virtual ~PortIo() = default;
    virtual void vbOut(std::uint16_t port, std::uint8_t value) = 0;
    virtual std::uint8_t vbInp(std::uint16_t port) = 0;
};

// Passes every access on and writes it to the bus trace.
class Trace;
class TracingPortIo : public PortIo {
public:
    TracingPortIo(PortIo& inner, const Trace& trace) : inner_(inner), trace_(trace) {}
    void vbOut(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t vbInp(std::uint16_t port) override;

private:
    PortIo& inner_;
    const Trace& trace_;
};

}  // namespace gyro
