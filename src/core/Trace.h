#pragma once
// Bus trace: one line per event at each layer boundary (SPI frames, port bytes, adapter
// packets), in upper-case hexadecimal. Off unless a channel is enabled.

#include <cstdint>
#include <functional>
#include <string>

namespace gyro {

class Trace {
  public:
    enum Channel : unsigned { Spi = 1, Port = 2, Usb = 4, All = 7 };
    using Sink = std::function<void(const std::string& line)>;

    void enable(unsigned channels) { enabled_ = channels; }
    unsigned enabled() const { return enabled_; }
    bool on(Channel channel) const { return (enabled_ & channel) != 0 && sink_; }
    void setSink(Sink sink) { sink_ = std::move(sink); }
    void line(Channel channel, const std::string& text) const {
        if (on(channel)) sink_(text);
    }

  private:
    unsigned enabled_ = 0;
    Sink sink_;
};

// Upper-case hexadecimal of the low `digits` nibbles, with leading zeros.
std::string HexDigits(std::uint32_t value, int digits);

}  // namespace gyro
