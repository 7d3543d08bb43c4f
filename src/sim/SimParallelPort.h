#pragma once

// The PC parallel port with the sensor board plugged in, at bit level. Data register
// bit 0 is chip select, bit 1 the clock and bit 2 the complemented data line to the
// sensor; status bit 6 carries the complement of the sensor's answer. The port decodes
// the line changes into frames for the simulated sensor exactly as a wired board would.

#include <cstdint>
#include <string>

#include "device/PortIo.h"

namespace gyro::sim {

class SimSensor;

class SimParallelPort : public PortIo {
  public:
    static constexpr std::uint16_t kDefaultBase = 0x378;
    // Status bits 3, 4 and 5 read 1 (unconnected inputs are pulled up) and bit 7 reads 0
    // (the busy line is inverted by the port); bits 0-2 read 0.
    static constexpr std::uint8_t kStatusIdle = 0x38;
    static constexpr std::uint8_t kMisoBit = 0x40;

    explicit SimParallelPort(SimSensor& sensor, std::uint16_t base = kDefaultBase);

    std::uint16_t base() const { return base_; }
    // Like a port card jumpered to the address the program asks for, the simulated port
    // moves to the base address it is claimed at (any address whose three registers fit
    // below 0x10000, 0 excepted). Until then it answers at the base address it was built
    // with only.
    std::string claim(std::uint16_t base) override;
    static constexpr std::uint16_t kHighestBase = 0xFFFD;

    void vbOut(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t vbInp(std::uint16_t port) override;

    // Frames handed to the sensor, and frames dropped because chip select fell early.
    std::uint64_t framesCompleted() const { return completed_; }
    std::uint64_t framesAborted() const { return aborted_; }

  private:
    void writeData(std::uint8_t value);

    SimSensor& sensor_;
    std::uint16_t base_;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0;

    bool inFrame_ = false;
    std::uint16_t answer_ = 0;  // what the sensor shifts out during this frame
    int clocks_ = 0;            // clock rises seen in this frame
    int bitsIn_ = 0;            // bits taken at clock falls
    std::uint16_t word_ = 0;    // bits clocked into the sensor, MSB first
    bool misoBit_ = false;      // the answer bit now on the line

    std::uint64_t completed_ = 0;
    std::uint64_t aborted_ = 0;
};

}  // namespace gyro::sim
