// Register reads over the simulated adapter: reads per second, and the program's own cost
// per read (register access, adapter protocol, driver requests, trace decorator) as a
// fraction of 125 us, one high-speed microframe and the floor of a real round trip.
// The simulated board's own share is measured by replaying the same driver calls on it
// alone and taken off.

#include <chrono>
#include <cstdio>

#include "core/Delay.h"
#include "core/Messages.h"
#include "core/PortConfig.h"
#include "core/Trace.h"
#include "device/ParTransport.h"
#include "device/PortIo.h"
#include "device/RegisterAccess.h"
#include "interface/usb/EzUsb.h"
#include "interface/usb/PipeInfo.h"
#include "interface/usb/TracingUsbDriver.h"
#include "interface/usb/UsbSpiDrivers.h"
#include "sim/SimAdapter.h"
#include "sim/SimClock.h"
#include "sim/SimSensor.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kReads = 200000;
constexpr double kMicroframeUs = 125.0;
constexpr double kGoal = 0.04;

class NoPort : public gyro::PortIo {
  public:
    void vbOut(std::uint16_t, std::uint8_t) override {}
    std::uint8_t vbInp(std::uint16_t) override { return 0; }
};

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main() {
    using namespace gyro;
    sim::VirtualClock clock;
    sim::SimSensor sensor(clock, sim::idealOptions());
    sim::SimAdapter adapter(&sensor);
    adapter.addBoard(0, sim::OspreyBoard());
    Trace trace;  // off, as in normal use
    usb::TracingUsbDriver driver(adapter, trace);
    MessageRecorder messages;
    usb::UsbState state;
    usb::EzUsb ezusb(state, driver, messages);
    ezusb.AdapterVendorId = usb::kDefaultAdapterVendorId;
    usb::UsbSpiDrivers spi(state, ezusb, messages);
    PortConfig config{2, 888, 0, 24715};
    NoPort port;
    Delay delay;
    delay.useCalibration(1);
    ParTransport parallel(config, port, delay);
    RegisterTable table;
    RegisterResults results;
    ControlShadows shadows;
    RegisterAccess access(RegisterBus{table, config, parallel, state, spi, delay, messages, trace},
                          results, shadows);
    ezusb.FindUsbBuffers();
    if (!state.UsbReady) {
        std::puts("no simulated board found");
        return 1;
    }

    const auto t0 = Clock::now();
    for (int i = 0; i < kReads; ++i) access.ReadReg(reg::Gyro_Out);
    const auto t1 = Clock::now();
    if (!messages.messages.empty()) {
        std::printf("adapter failed: %s\n", messages.messages.front().text.c_str());
        return 1;
    }

    // The same driver calls on the simulated board alone.
    const std::uint8_t pipe0[4] = {0, 0, 0, 0}, pipe1[4] = {1, 0, 0, 0};
    std::uint8_t packet[41] = {0x0D, 1, 2, 0x04, 0x00, 0x04, 0x00};
    usb::PipeInfoRecord record{};
    std::uint32_t n = 0;
    const auto t2 = Clock::now();
    for (int i = 0; i < kReads; ++i) {
        const auto h = adapter.open("Ezusb-0");
        adapter.request(h, usb::request::GetPipeInfo, record.data(), record.size(), record.data(),
                        record.size(), n);
        packet[0] = 0x0D;
        adapter.request(h, usb::request::BulkWrite, pipe0, 4, packet, 7, n);
        adapter.request(h, usb::request::BulkRead, pipe1, 4, packet, 4, n);
        adapter.close(h);
    }
    const auto t3 = Clock::now();

    const double totalUs = Seconds(t0, t1) * 1e6 / kReads;
    const double boardUs = Seconds(t2, t3) * 1e6 / kReads;
    const double ownUs = totalUs > boardUs ? totalUs - boardUs : 0.0;
    const double fraction = ownUs / kMicroframeUs;
    std::printf("register reads over the simulated adapter: %d reads\n", kReads);
    std::printf("  reads per second:          %.0f\n", 1.0 / (totalUs * 1e-6));
    std::printf("  time per read:             %.3f us (simulated board %.3f us)\n", totalUs,
                boardUs);
    std::printf(
        "  program's own cost:        %.3f us per read = %.4f of 125 us (goal <= %.2f): %s\n",
        ownUs, fraction, kGoal, fraction <= kGoal ? "met" : "NOT MET");
    return 0;
}
