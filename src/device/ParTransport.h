#pragma once
// Software SPI master on the PC parallel port: the data register drives chip select (bit 0),
// clock (bit 1) and the complemented data line to the sensor (bit 2); status bit 6 carries
// the complemented answer.

#include <cstdint>

namespace gyro {

class Delay;
class PortIo;
struct PortConfig;

class ParTransport {
  public:
    ParTransport(const PortConfig& config, PortIo& port, Delay& delay)
        : config_(config), port_(&port), delay_(delay) {}

    // Sends bits 15..0 of frame.
    void ParWriteFrame(std::int32_t& frame);
    // A whole register read: the read frame, then a frame of zeros that clocks the answer in.
    std::int32_t ParReadFrame(std::int16_t& address);
    // Puts the port lines at rest.
    void ParPortInit();

    // The port backend can be replaced when the user picks another port.
    void setPort(PortIo& port) { port_ = &port; }
    PortIo& port() { return *port_; }

  private:
    bool active() const;
    void out(std::uint8_t value);

    const PortConfig& config_;
    PortIo* port_;
    Delay& delay_;
};

}  // namespace gyro
