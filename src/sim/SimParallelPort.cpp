#include "sim/SimParallelPort.h"

#include "core/Trace.h"
#include "sim/SimSensor.h"

namespace gyro::sim {

namespace {
constexpr std::uint8_t kChipSelect = 1;
constexpr std::uint8_t kClock = 2;
constexpr std::uint8_t kDataLine = 4;  // complemented: 0 carries a 1
constexpr int kFrameBits = 16;
constexpr std::uint8_t kEmptyBus = 0xFF;
}  // namespace

SimParallelPort::SimParallelPort(SimSensor& sensor, std::uint16_t base)
    : sensor_(sensor), base_(base) {}

std::string SimParallelPort::claim(std::uint16_t base) {
    if (base == base_) return {};
    if (base == 0 || base > kHighestBase)
        return "No parallel port at base address 0x" + HexDigits(base, 4) +
               ": the simulated port takes 0x0001 to 0x" + HexDigits(kHighestBase, 4);
    // Lines at rest at the new address: a frame in progress is dropped.
    if (inFrame_) {
        sensor_.abortFrame();
        ++aborted_;
    }
    inFrame_ = false;
    misoBit_ = false;
    data_ = 0;
    control_ = 0;
    base_ = base;
    return {};
}

void SimParallelPort::vbOut(std::uint16_t port, std::uint8_t value) {
    if (port == base_) {
        writeData(value);
    } else if (port == base_ + 2) {
        control_ = value;
    }
    // The status register (base + 1) is read-only; other addresses reach nothing.
}

std::uint8_t SimParallelPort::vbInp(std::uint16_t port) {
    if (port == base_) return data_;
    if (port == base_ + 1) return misoBit_ ? kStatusIdle : kStatusIdle | kMisoBit;
    if (port == base_ + 2) return control_;
    return kEmptyBus;
}

void SimParallelPort::writeData(std::uint8_t value) {
    const bool csWas = data_ & kChipSelect;
    const bool clockWas = data_ & kClock;
    const bool cs = value & kChipSelect;
    const bool clock = value & kClock;
    data_ = value;

    if (cs && !csWas) {
        // Chip select rises: the sensor loads the word it answers with.
        inFrame_ = true;
        answer_ = sensor_.pendingMiso();
        clocks_ = 0;
        bitsIn_ = 0;
        word_ = 0;
        misoBit_ = false;
        return;
    }
    if (!cs) {
        if (inFrame_) {
            if (bitsIn_ == kFrameBits && clocks_ == kFrameBits) {
                sensor_.completeFrame(word_);
                ++completed_;
            } else {
                sensor_.abortFrame();
                ++aborted_;
            }
        }
        inFrame_ = false;
        misoBit_ = false;
        return;
    }
    if (!inFrame_) return;
    if (clock && !clockWas) {
        // Clock rises: the next answer bit goes out, most significant first.
        misoBit_ = clocks_ < kFrameBits && ((answer_ >> (kFrameBits - 1 - clocks_)) & 1);
        ++clocks_;
    } else if (!clock && clockWas) {
        // Clock falls: the sensor takes the data line as it stands now.
        const std::uint16_t bit = (value & kDataLine) ? 0 : 1;
        word_ = static_cast<std::uint16_t>((word_ << 1) | bit);
        ++bitsIn_;
    }
}

}  // namespace gyro::sim
