#include "interface/usb/UsbSpiDrivers.h"

#include "core/Messages.h"

namespace gyro::usb {

UsbSpiDrivers::UsbSpiDrivers(UsbState& state, EzUsb& ezusb, MessageSink& messages)
    : state_(state), ezusb_(ezusb), messages_(messages) {}

// Placeholder until the adapter protocol lands: with no adapter nothing is sent.
void UsbSpiDrivers::ReadSpiSettings() {}
void UsbSpiDrivers::SetSpiDelay(std::uint8_t& delay) {
    if (!state_.UsbReady) return;
    if (delay == 0) delay = 1;
}
void UsbSpiDrivers::SetSpiStaticBits(std::uint8_t&) {}
void UsbSpiDrivers::UsbTransferWords(std::uint8_t&) {}

}  // namespace gyro::usb
