#pragma once
// Byte-wide access to I/O ports. Every call reaches the port at once, in program order.

#include <cstdint>
#include <string>

namespace gyro {

class PortIo {
  public:
    virtual ~PortIo() = default;
    virtual void vbOut(std::uint16_t port, std::uint8_t value) = 0;
    virtual std::uint8_t vbInp(std::uint16_t port) = 0;
    // Gains access to the port at this base address (data, status and control registers)
    // before the first access. Returns an empty text on success, otherwise what is missing
    // and how to get access.
    virtual std::string claim(std::uint16_t base) {
        (void)base;
        return {};
    }
    // Why an access since the last call did not reach the port (the first such reason),
    // and forgets it; empty when every access did. Ports that cannot tell return empty.
    virtual std::string takeAccessFailure() { return {}; }
};

// Passes every access on and writes it to the bus trace.
class Trace;
class TracingPortIo : public PortIo {
  public:
    TracingPortIo(PortIo& inner, const Trace& trace) : inner_(inner), trace_(trace) {}
    void vbOut(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t vbInp(std::uint16_t port) override;
    std::string claim(std::uint16_t base) override { return inner_.claim(base); }
    std::string takeAccessFailure() override { return inner_.takeAccessFailure(); }

  private:
    PortIo& inner_;
    const Trace& trace_;
};

}  // namespace gyro
