#pragma once
// The simulated USB-to-SPI adapter board: what it reports on the bus (device,
// configuration and string descriptors, its four bulk endpoints) and the firmware that
// turns command packets on the command endpoint into SPI words and replies on the reply
// endpoint. Independent of how packets reach it: the simulated driver and the emulated
// usbfs device of the libusb tests both serve this same model.

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace gyro::sim {

class SimSensor;

struct BoardSpec {
    std::uint16_t vendorId = 0x0547;
    std::uint16_t productId = 0xEF00;
    bool highSpeed = true;  // bulk packets of 512 bytes; 64 at full speed
    // Texts of string descriptors 1 and 2, in UTF-8.
    std::string descriptor1 = "GyroEval Simulated Hardware";
    std::string descriptor2 = "Osprey USB-SPI Adapter";
    std::uint8_t firmwareMajor = 2;
    std::uint8_t firmwareMinor = 5;
};

BoardSpec OspreyBoard();   // product 0xEF00, high speed
BoardSpec TanagerBoard();  // product 0xED03, full speed

struct BoardEndpoint {
    std::uint8_t address;     // bit 7 set: IN
    std::uint8_t attributes;  // 2: bulk
    std::uint16_t maxPacket;
};

// Endpoints in interface order: pipe 0 commands (OUT), pipe 1 replies (IN), pipes 2 and 3
// the streaming pair, whose packet size shows the bus speed.
inline constexpr std::uint8_t kCommandEndpoint = 0x01;
inline constexpr std::uint8_t kReplyEndpoint = 0x81;
std::array<BoardEndpoint, 4> BoardEndpoints(const BoardSpec& spec);

std::array<std::uint8_t, 18> DeviceDescriptor(const BoardSpec& spec);
// Configuration, interface and endpoint descriptors, as one block.
std::vector<std::uint8_t> ConfigurationDescriptor(const BoardSpec& spec);
// String descriptor 0 (languages), 1 or 2; empty for any other index.
std::vector<std::uint8_t> StringDescriptor(const BoardSpec& spec, std::uint8_t index);

inline constexpr std::uint8_t kSensorChannel = 1;       // chip select wired to the sensor
inline constexpr std::uint16_t kUndrivenWord = 0xFFFF;  // MISO pulled up, nothing driving

class AdapterFirmware {
  public:
    // The sensor sits on chip-select channel 1; without one every word reads 0xFFFF.
    AdapterFirmware(const BoardSpec& spec, SimSensor* sensor);

    // A packet arriving on the command endpoint. Each command replaces any reply not yet
    // collected; packets that are not understood are ignored.
    void receive(std::span<const std::uint8_t> packet);
    std::size_t replyPending() const { return reply_.size(); }
    // Collects up to out.size() reply bytes; returns the count.
    std::size_t collect(std::span<std::uint8_t> out);
    void discardReply() { reply_.clear(); }

    std::uint8_t wordDelay() const { return wordDelay_; }
    std::uint8_t staticBits() const { return staticBits_; }
    std::uint64_t wordsTransferred() const { return words_; }
    // Chip-select channel and polarity of the last word transfer.
    std::uint8_t lastChannel() const { return lastChannel_; }
    bool lastPolarityPos() const { return lastPos_; }

  private:
    void transfer(std::span<const std::uint8_t> packet, bool pos);

    BoardSpec spec_;
    SimSensor* sensor_;
    std::deque<std::uint8_t> reply_;
    std::uint8_t wordDelay_ = 25;
    std::uint8_t staticBits_ = 0x78;
    std::uint64_t words_ = 0;
    std::uint8_t lastChannel_ = 0;
    bool lastPos_ = true;
};

}  // namespace gyro::sim
