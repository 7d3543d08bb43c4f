#include "sim/AdapterFirmware.h"

#include "sim/SimSensor.h"

namespace gyro::sim {

namespace {

constexpr std::uint8_t kCmdRevision = 0x00;
constexpr std::uint8_t kCmdReadSettings = 0x01;
constexpr std::uint8_t kCmdSetDelay = 0x0B;
constexpr std::uint8_t kCmdSetStaticBits = 0x0C;
constexpr std::uint8_t kCmdTransferPos = 0x0D;
constexpr std::uint8_t kCmdTransferNeg = 0x0E;
constexpr std::size_t kMaxWords = 16;

std::uint8_t Low(std::uint32_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t High(std::uint32_t v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// UTF-8 text to UTF-16 code units; characters beyond the basic plane and malformed bytes
// become '?'.
std::vector<std::uint16_t> Utf16(const std::string& text) {
    std::vector<std::uint16_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        // Bytes that follow the lead byte; a byte that cannot lead a character stands alone.
        const std::size_t extra = b < 0x80         ? 0
                                  : (b >> 5) == 6  ? 1
                                  : (b >> 4) == 14 ? 2
                                  : (b >> 3) == 30 ? 3
                                                   : 0;
        const bool lead = b < 0x80 || extra > 0;
        static constexpr std::uint8_t kLeadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
        std::uint32_t c = b & kLeadBits[extra];
        bool ok = lead && i + extra < text.size();
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            const auto cont = static_cast<std::uint8_t>(text[i + k]);
            ok = (cont >> 6) == 2;
            c = (c << 6) | (cont & 0x3F);
        }
        out.push_back(ok && c <= 0xFFFF ? static_cast<std::uint16_t>(c) : std::uint16_t{'?'});
        i += ok ? extra + 1 : 1;
    }
    return out;
}

}  // namespace

BoardSpec OspreyBoard() {
    return BoardSpec{};
}

BoardSpec TanagerBoard() {
    BoardSpec spec;
    spec.productId = 0xED03;
    spec.highSpeed = false;
    spec.descriptor2 = "Tanager USB-SPI Adapter";
    spec.firmwareMajor = 1;
    spec.firmwareMinor = 2;
    return spec;
}

std::array<BoardEndpoint, 4> BoardEndpoints(const BoardSpec& spec) {
    const std::uint16_t packet = spec.highSpeed ? 512 : 64;
    return {{{kCommandEndpoint, 2, packet},
             {kReplyEndpoint, 2, packet},
             {0x02, 2, packet},
             {0x86, 2, packet}}};
}

std::array<std::uint8_t, 18> DeviceDescriptor(const BoardSpec& spec) {
    const std::uint16_t bcdUsb = spec.highSpeed ? 0x0200 : 0x0110;
    const std::uint16_t bcdDevice =
        static_cast<std::uint16_t>(spec.firmwareMajor << 8 | spec.firmwareMinor);
    return {18,
            1,
            Low(bcdUsb),
            High(bcdUsb),
            0xFF,
            0xFF,
            0xFF,
            64,
            Low(spec.vendorId),
            High(spec.vendorId),
            Low(spec.productId),
            High(spec.productId),
            Low(bcdDevice),
            High(bcdDevice),
            1,
            2,
            0,
            1};
}

std::vector<std::uint8_t> ConfigurationDescriptor(const BoardSpec& spec) {
    const auto endpoints = BoardEndpoints(spec);
    const std::size_t total = 9 + 9 + 7 * endpoints.size();
    std::vector<std::uint8_t> d = {9,
                                   2,
                                   Low(static_cast<std::uint32_t>(total)),
                                   High(static_cast<std::uint32_t>(total)),
                                   1,
                                   1,
                                   0,
                                   0x80,
                                   50};
    const std::vector<std::uint8_t> interface = {
        9, 4, 0, 0, static_cast<std::uint8_t>(endpoints.size()), 0xFF, 0, 0, 0};
    d.insert(d.end(), interface.begin(), interface.end());
    for (const BoardEndpoint& e : endpoints) {
        const std::vector<std::uint8_t> ep = {
            7, 5, e.address, e.attributes, Low(e.maxPacket), High(e.maxPacket), 0};
        d.insert(d.end(), ep.begin(), ep.end());
    }
    return d;
}

std::vector<std::uint8_t> StringDescriptor(const BoardSpec& spec, std::uint8_t index) {
    if (index == 0) return {4, 3, 0x09, 0x04};  // US English
    if (index != 1 && index != 2) return {};
    const std::vector<std::uint16_t> chars =
        Utf16(index == 1 ? spec.descriptor1 : spec.descriptor2);
    const std::size_t n = chars.size() < 126 ? chars.size() : 126;
    std::vector<std::uint8_t> d = {static_cast<std::uint8_t>(2 + 2 * n), 3};
    for (std::size_t i = 0; i < n; ++i) {
        d.push_back(Low(chars[i]));
        d.push_back(High(chars[i]));
    }
    return d;
}

AdapterFirmware::AdapterFirmware(const BoardSpec& spec, SimSensor* sensor)
    : spec_(spec), sensor_(sensor) {}

void AdapterFirmware::receive(std::span<const std::uint8_t> packet) {
    reply_.clear();
    if (packet.empty()) return;
    switch (packet[0]) {
        case kCmdRevision:
            reply_ = {spec_.firmwareMajor, spec_.firmwareMinor};
            break;
        case kCmdReadSettings:
            reply_ = {wordDelay_, staticBits_};
            break;
        case kCmdSetDelay:
            if (packet.size() >= 2) wordDelay_ = packet[1];
            break;
        case kCmdSetStaticBits:
            if (packet.size() >= 2) staticBits_ = packet[1];
            break;
        case kCmdTransferPos:
        case kCmdTransferNeg:
            transfer(packet, packet[0] == kCmdTransferPos);
            break;
        default:
            break;
    }
}

void AdapterFirmware::transfer(std::span<const std::uint8_t> packet, bool pos) {
    if (packet.size() < 3) return;
    const std::size_t count = packet[2];
    if (count > kMaxWords || packet.size() < 3 + 2 * count) return;
    lastChannel_ = packet[1];
    lastPos_ = pos;
    // The polarity picks the clock edge MISO is sampled on; the sensor's output is stable
    // on both, so the words read back are the same.
    for (std::size_t i = 0; i < count; ++i) {
        const auto mosi = static_cast<std::uint16_t>(packet[3 + 2 * i] << 8 | packet[4 + 2 * i]);
        std::uint16_t miso = kUndrivenWord;
        if (packet[1] == kSensorChannel && sensor_ != nullptr) miso = sensor_->transfer(mosi);
        reply_.push_back(High(miso));
        reply_.push_back(Low(miso));
        ++words_;
    }
}

std::size_t AdapterFirmware::collect(std::span<std::uint8_t> out) {
    std::size_t n = 0;
    while (n < out.size() && !reply_.empty()) {
        out[n++] = reply_.front();
        reply_.pop_front();
    }
    return n;
}

}  // namespace gyro::sim
