#pragma once
// A port backend for transport tests: records every access and answers the status port
// from a scripted word per frame (as a sensor shifts its answer out, MSB first).

#include <cstdint>
#include <deque>
#include <vector>

#include "device/PortIo.h"

namespace gyro::testing {

struct PortAccess {
    bool out;
    std::uint16_t port;
    std::uint8_t value;
    bool operator==(const PortAccess&) const = default;
};

class PortRecorder : public PortIo {
  public:
    void vbOut(std::uint16_t port, std::uint8_t value) override {
        log.push_back({true, port, value});
        const bool cs = value & 1;
        if (cs && !chipSelect_) {
            // A new frame begins: load the next scripted answer.
            shift_ = answers.empty() ? idleWord : answers.front();
            if (!answers.empty()) answers.pop_front();
            bit_ = 15;
        }
        const bool clock = value & 2;
        if (cs && clock && !clock_ && bit_ >= 0) {
            misoLevel_ = (shift_ >> bit_) & 1;
            --bit_;
        }
        chipSelect_ = cs;
        clock_ = clock;
    }
    std::uint8_t vbInp(std::uint16_t port) override {
        // Status bit 6 carries the complement of the sensor's bit.
        const std::uint8_t value = misoLevel_ ? 0 : 64;
        log.push_back({false, port, value});
        return value;
    }
    std::vector<std::uint8_t> dataWrites(std::uint16_t port) const {
        std::vector<std::uint8_t> v;
        for (const auto& a : log)
            if (a.out && a.port == port) v.push_back(a.value);
        return v;
    }

    std::vector<PortAccess> log;
    std::deque<std::uint16_t> answers;  // one word per frame
    std::uint16_t idleWord = 0;

  private:
    bool chipSelect_ = false;
    bool clock_ = false;
    int bit_ = -1;
    std::uint16_t shift_ = 0;
    bool misoLevel_ = false;
};

}  // namespace gyro::testing
