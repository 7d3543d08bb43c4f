#pragma once
// Driver access and discovery of the adapter cards.

#include "interface/usb/UsbDriver.h"
#include "interface/usb/UsbState.h"

namespace gyro {
class MessageSink;
}

namespace gyro::usb {

class EzUsb {
public:
    EzUsb(UsbState& state, UsbDriver& driver, MessageSink& messages)
        : state_(state), driver_(driver), messages_(messages) {}

    UsbState& state() { return state_; }
    UsbDriver& driver() { return driver_; }
    MessageSink& messages() { return messages_; }

private:
    UsbState& state_;
    UsbDriver& driver_;
    MessageSink& messages_;
};

}  // namespace gyro::usb
