#include "device/ParTransport.h"

#include "core/Delay.h"
#include "core/PortConfig.h"
#include "device/PortIo.h"

namespace gyro {

namespace {
constexpr std::uint8_t kChipSelect = 1;
constexpr std::uint8_t kClock = 2;
constexpr std::uint8_t kDataRest = 4;  // data line at rest (the line is complemented)
constexpr std::uint8_t kMisoBit = 64;
}  // namespace

bool ParTransport::active() const {
    return config_.InterfaceType == 1;
}

void ParTransport::out(std::uint8_t value) {
    port_->vbOut(static_cast<std::uint16_t>(config_.PortAddress), value);
    // The edges follow each other as fast as the port accepts them.
    delay_.DelayMs(0.0f);
}

void ParTransport::ParWriteFrame(std::int32_t& frame) {
    if (!active()) return;
    out(kDataRest);
    out(kDataRest | kChipSelect);
    for (int n = 15; n >= 0; --n) {
        const std::uint8_t d = (frame >> n) & 1 ? 0 : kDataRest;
        out(kDataRest | kClock | kChipSelect);
        out(static_cast<std::uint8_t>(d | kClock | kChipSelect));
        out(static_cast<std::uint8_t>(d | kChipSelect));
        out(kDataRest | kChipSelect);
    }
    port_->vbOut(static_cast<std::uint16_t>(config_.PortAddress), 0);
    delay_.DelayMs(0.1f);
}

std::int32_t ParTransport::ParReadFrame(std::int16_t& address) {
    if (!active()) return 0;
    std::int32_t accumulator = 0;
    address = static_cast<std::int16_t>(address & 127);
    std::int32_t request = address * 256;
    ParWriteFrame(request);
    out(kDataRest);
    out(kDataRest | kChipSelect);
    const auto status = static_cast<std::uint16_t>(config_.PortAddress + 1);
    for (int n = 15; n >= 0; --n) {
        out(kDataRest | kClock | kChipSelect);
        if ((port_->vbInp(status) & kMisoBit) == 0) accumulator += 1 << n;
        out(kDataRest | kChipSelect);
    }
    port_->vbOut(static_cast<std::uint16_t>(config_.PortAddress), 0);
    delay_.DelayMs(0.1f);
    return accumulator;
}

void ParTransport::ParPortInit() {
    if (!active()) return;
    port_->vbOut(static_cast<std::uint16_t>(config_.PortAddress + 1), kMisoBit);
    delay_.DelayMs(0.1f);
    port_->vbOut(static_cast<std::uint16_t>(config_.PortAddress), 0);
}

}  // namespace gyro
