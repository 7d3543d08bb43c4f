#pragma once
// The adapter stack of the USB dialog tests, down to the simulated adapter boards: state,
// discovery, the adapter protocol and a simulated sensor behind chip-select channel 1.
// Records every packet sent on the command pipe and every message shown.

#include <QApplication>
#include <QWidget>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Messages.h"
#include "core/RunState.h"
#include "core/Trace.h"
#include "interface/usb/EzUsb.h"
#include "interface/usb/TracingUsbDriver.h"
#include "interface/usb/UsbSpiDrivers.h"
#include "interface/usb/UsbState.h"
#include "sim/SimAdapter.h"
#include "sim/SimClock.h"
#include "sim/SimSensor.h"
#include "ui/interface/UsbDialogSupport.h"

namespace gyro::testing {

// A Tanager at full speed with firmware 1.2, or an Osprey at high speed with 2.5.
inline sim::BoardSpec Tanager() {
    return sim::TanagerBoard();
}
inline sim::BoardSpec Osprey() {
    return sim::OspreyBoard();
}

struct UsbBench {
    Trace trace;
    usb::UsbState state;
    RunState run;
    MessageRecorder messages;
    sim::VirtualClock clock;
    sim::SimSensor sensor{clock};
    sim::SimAdapter adapter{&sensor};
    usb::TracingUsbDriver traced{adapter, trace};
    usb::EzUsb ezusb{state, traced, messages};
    usb::UsbSpiDrivers spi{state, ezusb, messages};

    // Command-pipe packets in hexadecimal ("0B 23"); " fail" marks a refused one.
    std::vector<std::string> packets;
    // Reply-pipe reads ("00 00 12 34", or "fail").
    std::vector<std::string> replies;

    UsbBench() {
        trace.enable(Trace::Usb);
        trace.setSink([this](const std::string& line) {
            const std::string out = "usb out 0 ";
            const std::string in = "usb in 1 -> ";
            if (line.rfind(out, 0) == 0) packets.push_back(line.substr(out.size()));
            if (line.rfind(in, 0) == 0) replies.push_back(line.substr(in.size()));
        });
    }

    ui::UsbUiContext context() { return {state, run, ezusb, spi, messages}; }

    sim::SimBoard& board(int position, const sim::BoardSpec& spec) {
        return adapter.addBoard(position, spec);
    }

    // Packets other than the firmware-revision and settings-read requests.
    std::vector<std::string> commands() const {
        std::vector<std::string> v;
        for (const auto& p : packets)
            if (p != "00" && p != "01") v.push_back(p);
        return v;
    }
    void clearTraffic() {
        packets.clear();
        replies.clear();
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> v;
        for (const auto& m : messages.messages) v.push_back(m.text);
        return v;
    }
};

// The named control of a window (not of a dialog it owns); a missing control fails the
// test.
template <class T>
T& Child(QWidget* window, const QString& name) {
    for (T* w : window->findChildren<T*>(name)) {
        if (w->window() == window) return *w;
    }
    throw std::runtime_error("no control " + name.toStdString());
}

}  // namespace gyro::testing
