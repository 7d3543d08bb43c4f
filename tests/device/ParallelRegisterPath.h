#pragma once
// Register access over the parallel transport on whatever port a test gives it, with no
// adapter board: the path ReadReg and WriteReg take when the interface is the parallel port.
// A test that needs its port built first holds the port in a base class listed before this
// one.

#include <cstdint>

#include "core/Delay.h"
#include "core/Messages.h"
#include "core/PortConfig.h"
#include "core/Trace.h"
#include "device/ParTransport.h"
#include "device/PortIo.h"
#include "device/RegisterAccess.h"
#include "interface/usb/EzUsb.h"
#include "interface/usb/NoUsbDriver.h"
#include "interface/usb/UsbSpiDrivers.h"

namespace gyro::testing {

struct ParallelRegisterPath {
    explicit ParallelRegisterPath(PortIo& port, std::uint16_t base = 0x378)
        : config{1, static_cast<std::int16_t>(base), 0, 24715}, parallel(config, port, delay) {
        delay.useCalibration(1);
    }

    PortConfig config;
    Delay delay;
    MessageRecorder messages;
    Trace trace;
    RegisterTable table;
    ParTransport parallel;
    usb::UsbState usbState;
    usb::NoUsbDriver usbDriver;
    usb::EzUsb ezusb{usbState, usbDriver, messages};
    usb::UsbSpiDrivers usbSpi{usbState, ezusb, messages};
    RegisterResults results;
    ControlShadows shadows;
    RegisterAccess regs{
        RegisterBus{table, config, parallel, usbState, usbSpi, delay, messages, trace}, results,
        shadows};
};

}  // namespace gyro::testing
