#pragma once
// Register access over the simulated parallel port down to the simulated sensor, on a
// virtual clock that moves only when a test moves it.

#include "analysis/record/LiveRecord.h"
#include "core/Delay.h"
#include "core/Messages.h"
#include "core/PortConfig.h"
#include "core/Trace.h"
#include "device/ParTransport.h"
#include "device/RegisterAccess.h"
#include "interface/usb/EzUsb.h"
#include "interface/usb/NoUsbDriver.h"
#include "interface/usb/UsbSpiDrivers.h"
#include "sim/SimParallelPort.h"
#include "sim/SimSensor.h"

namespace gyro::analysis::testing {

constexpr std::uint16_t kSlowRate = 0x81;  // 2 x 60.54 ms: 8.26 samples per second

struct SimRecordBus {
    explicit SimRecordBus(const sim::SensorOptions& options) : sensor(clock, options) {
        delay.useCalibration(1);
    }

    sim::VirtualClock clock{10.0};
    sim::SimSensor sensor;
    sim::SimParallelPort port{sensor, 0x378};
    PortConfig config{1, 0x378, 0, 24715};
    Delay delay;
    MessageRecorder messages;
    Trace trace;
    RegisterTable table;
    ParTransport parallel{config, port, delay};
    usb::UsbState usbState;
    usb::NoUsbDriver usbDriver;
    usb::EzUsb ezusb{usbState, usbDriver, messages};
    usb::UsbSpiDrivers usbSpi{usbState, ezusb, messages};
    RegisterResults results;
    ControlShadows shadows;
    RegisterAccess regs{
        RegisterBus{table, config, parallel, usbState, usbSpi, delay, messages, trace}, results,
        shadows};

    // Records for `seconds`, reading every `step` seconds of the virtual clock.
    LiveRecording record(double seconds, double step, std::size_t stopAfter = 0) {
        RecordHooks hooks;
        hooks.clock = [this] { return clock.now(); };
        hooks.poll = [this, step, stopAfter](const RecordProgress& p) {
            clock.advance(step);
            return stopAfter == 0 || p.samples < stopAfter;
        };
        return RecordRate(regs, seconds, hooks);
    }
};

}  // namespace gyro::analysis::testing
