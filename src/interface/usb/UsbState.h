#pragma once
// Adapter state shared by discovery, the adapter protocol, the register dispatch and the
// USB dialogs.

#include <array>
#include <cstdint>
#include <string>

namespace gyro::usb {

struct UsbBufferInfo {
    std::string DeviceName;         // "Ezusb-0" .. "Ezusb-3"; empty when nothing found there
    std::uint8_t DeviceNumber = 0;  // shown in the setup dialog only
    bool Valid = false;             // recognised and answered the board-information exchange
    std::string BoardType;          // "Tanager" or "Osprey"
    std::string Descriptor0;        // string descriptor 1
    std::string Descriptor1;        // string descriptor 2
    float FirmwareRev = 0.0f;       // major + minor / 10
    std::string UsbSpeed;           // "1.1" full speed, "2" high speed
};

struct UsbState {
    // Discovery.
    std::array<UsbBufferInfo, 4> UsbBuffers{};
    std::int16_t UsbBufferCount = 0;
    UsbBufferInfo SelectedBuffer{};
    bool UsbReady = false;
    std::int16_t SelectedBufferIndex = -1;

    // Word transfers; entries 1..16 are used, entry 0 is unused.
    std::array<std::int32_t, 17> UsbWordsOut{};
    std::array<std::int32_t, 17> UsbWordsIn{};
    std::uint8_t UsbWordCount = 0;

    // Adapter settings (program-side copies).
    std::uint8_t UsbCsChannel = 1;
    std::uint8_t SpiStaticBits = 120;
    std::uint8_t SpiWordDelay = 25;
    bool SpiPolarityPos = true;
};

}  // namespace gyro::usb
