#pragma once
// The 356-byte pipe-information record of the adapter's driver: a 16-byte interface header,
// then up to 17 pipe entries of 20 bytes. Header-only so that every UsbDriver backend (the
// libusb one and the simulated boards) builds the same layout.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace gyro::usb {

inline constexpr std::size_t kPipeInfoSize = 356;
inline constexpr std::size_t kPipeInfoHeaderSize = 16;
inline constexpr std::size_t kPipeEntrySize = 20;
inline constexpr std::size_t kMaxPipes = 17;
inline constexpr std::size_t kDeviceDescriptorBufferSize = 147;

using PipeInfoRecord = std::array<std::uint8_t, kPipeInfoSize>;

// Pipe types, numbered as USB endpoint transfer types are.
enum class PipeType : std::uint32_t { Control = 0, Isochronous = 1, Bulk = 2, Interrupt = 3 };

struct PipeEntry {
    std::uint16_t maxPacket = 0;
    std::uint8_t endpoint = 0;  // bit 7 set: IN
    std::uint8_t interval = 0;
    PipeType type = PipeType::Bulk;
};

struct InterfaceHeader {
    std::uint8_t interfaceNumber = 0;
    std::uint8_t alternateSetting = 0;
    std::uint8_t interfaceClass = 0xFF;
    std::uint8_t interfaceSubClass = 0;
    std::uint8_t interfaceProtocol = 0;
};

namespace detail {
inline void put16(PipeInfoRecord& r, std::size_t at, std::uint32_t v) {
    r[at] = static_cast<std::uint8_t>(v);
    r[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(PipeInfoRecord& r, std::size_t at, std::uint32_t v) {
    put16(r, at, v & 0xFFFF);
    put16(r, at + 2, v >> 16);
}
}  // namespace detail

inline constexpr std::uint32_t kPipeMaxTransferSize = 0x1000;

// Builds the record; pipes beyond the 17th are left out.
inline PipeInfoRecord BuildPipeInfoRecord(const InterfaceHeader& header,
                                          std::span<const PipeEntry> pipes) {
    PipeInfoRecord r{};
    const std::size_t count = pipes.size() < kMaxPipes ? pipes.size() : kMaxPipes;
    detail::put16(r, 0, static_cast<std::uint32_t>(kPipeInfoHeaderSize + kPipeEntrySize * count));
    r[2] = header.interfaceNumber;
    r[3] = header.alternateSetting;
    r[4] = header.interfaceClass;
    r[5] = header.interfaceSubClass;
    r[6] = header.interfaceProtocol;
    detail::put32(r, 12, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kPipeInfoHeaderSize + kPipeEntrySize * i;
        detail::put16(r, at, pipes[i].maxPacket);
        r[at + 2] = pipes[i].endpoint;
        r[at + 3] = pipes[i].interval;
        detail::put32(r, at + 4, static_cast<std::uint32_t>(pipes[i].type));
        detail::put32(r, at + 8, static_cast<std::uint32_t>(i + 1));  // pipe handle
        detail::put32(r, at + 12, kPipeMaxTransferSize);
    }
    return r;
}

// The fields of pipe `pipe` (below 17) of a filled record.
inline std::uint16_t PipeMaxPacket(std::span<const std::uint8_t, kPipeInfoSize> r,
                                   std::size_t pipe) {
    const std::size_t at = kPipeInfoHeaderSize + kPipeEntrySize * pipe;
    return static_cast<std::uint16_t>(r[at] | (r[at + 1] << 8));
}
inline std::uint8_t PipeEndpoint(std::span<const std::uint8_t, kPipeInfoSize> r, std::size_t pipe) {
    return r[kPipeInfoHeaderSize + kPipeEntrySize * pipe + 2];
}

}  // namespace gyro::usb
