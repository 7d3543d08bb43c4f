#pragma once
// The adapter stack over the simulated boards: discovery and the SPI protocol reach the
// simulated firmware and sensor through the trace decorator, as the program runs them.

#include <string>
#include <vector>

#include "core/Messages.h"
#include "core/Trace.h"
#include "interface/usb/EzUsb.h"
#include "interface/usb/TracingUsbDriver.h"
#include "interface/usb/UsbSpiDrivers.h"
#include "sim/SimAdapter.h"
#include "sim/SimClock.h"
#include "sim/SimSensor.h"

namespace gyro::testing {

struct AdapterRig {
    AdapterRig() {
        trace.enable(Trace::Usb);
        trace.setSink([this](const std::string& l) { lines.push_back(l); });
        ezusb.AdapterVendorId = usb::kDefaultAdapterVendorId;
    }

    sim::SimBoard& add(int position, sim::BoardSpec spec = sim::OspreyBoard()) {
        spec.vendorId = usb::kDefaultAdapterVendorId;
        return adapter.addBoard(position, spec);
    }
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> texts;
        for (const Message& m : messages.messages) texts.push_back(m.text);
        return texts;
    }
    // Trace lines of the bulk transfers only.
    std::vector<std::string> packets() const {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.rfind("usb out", 0) == 0 || l.rfind("usb in", 0) == 0) out.push_back(l);
        return out;
    }
    void clearLog() {
        lines.clear();
        messages.messages.clear();
    }

    sim::VirtualClock clock;
    sim::SimSensor sensor{clock, sim::idealOptions()};
    sim::SimAdapter adapter{&sensor};
    Trace trace;
    std::vector<std::string> lines;
    usb::TracingUsbDriver driver{adapter, trace};
    MessageRecorder messages;
    usb::UsbState state;
    usb::EzUsb ezusb{state, driver, messages};
    usb::UsbSpiDrivers spi{state, ezusb, messages};
};

}  // namespace gyro::testing
