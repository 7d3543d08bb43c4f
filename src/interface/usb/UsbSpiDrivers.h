#pragma once
// The adapter card's SPI command protocol: word transfers and the card's own settings.

#include <cstdint>

#include "interface/usb/UsbState.h"

namespace gyro {
class MessageSink;
class Trace;
}

namespace gyro::usb {

class EzUsb;

class UsbSpiDrivers {
public:
    UsbSpiDrivers(UsbState& state, EzUsb& ezusb, MessageSink& messages);

    void ReadSpiSettings();
    void SetSpiDelay(std::uint8_t& delay);
    void SetSpiStaticBits(std::uint8_t& bits);
    // Sends UsbWordsOut entries 1..count as one transfer on UsbCsChannel and fills
    // UsbWordsIn entries 1..count. Does nothing while UsbReady is false.
    void UsbTransferWords(std::uint8_t& count);

private:
    UsbState& state_;
    EzUsb& ezusb_;
    MessageSink& messages_;
};

}  // namespace gyro::usb
