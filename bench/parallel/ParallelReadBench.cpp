// Register reads over the simulated parallel port: reads per second, the share of each
// read spent outside its two 0.1 ms pauses, the accuracy of the calibrated busy-wait and
// the simulator's own cost per frame. Each figure is printed beside its goal.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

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
#include "sim/SimClock.h"
#include "sim/SimParallelPort.h"
#include "sim/SimSensor.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kShareGoal = 0.05;
constexpr double kDelayGoal = 0.10;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const char* Verdict(bool met) {
    return met ? "met" : "NOT MET";
}

// The product's parallel path on the simulated board: register access, transport, the
// trace decorator (off, as in normal use), the simulated port and sensor.
struct ParallelBench {
    gyro::sim::SteadyClock clock;
    gyro::sim::SimSensor sensor{clock, gyro::sim::SensorOptions{}};
    gyro::sim::SimParallelPort simPort{sensor, 0x378};
    gyro::Trace trace;
    gyro::TracingPortIo port{simPort, trace};
    gyro::PortConfig config{1, 0x378, 0, 24715};
    gyro::Delay delay;
    gyro::MessageRecorder messages;
    gyro::RegisterTable table;
    gyro::ParTransport parallel{config, port, delay};
    gyro::usb::UsbState usbState;
    gyro::usb::NoUsbDriver usbDriver;
    gyro::usb::EzUsb ezusb{usbState, usbDriver, messages};
    gyro::usb::UsbSpiDrivers usbSpi{usbState, ezusb, messages};
    gyro::RegisterResults results;
    gyro::ControlShadows shadows;
    gyro::RegisterAccess regs{
        gyro::RegisterBus{table, config, parallel, usbState, usbSpi, delay, messages, trace},
        results, shadows};

    // Seconds per register read, the five outputs in turn.
    double timeReads(int count) {
        static constexpr gyro::RegIndex kOutputs[] = {gyro::reg::Supply_Out, gyro::reg::Gyro_Out,
                                                      gyro::reg::Aux_ADC, gyro::reg::Temp_Out,
                                                      gyro::reg::ANGL_OUT};
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i) regs.ReadReg(kOutputs[i % 5]);
        return Seconds(start, Clock::now()) / count;
    }
};

// Median length of DelayMs(ms) in milliseconds.
double MeasureDelay(gyro::Delay& delay, float ms, int runs) {
    std::vector<double> lengths;
    for (int i = 0; i < runs; ++i) {
        float pause = ms;
        const auto start = Clock::now();
        delay.DelayMs(pause);
        lengths.push_back(Seconds(start, Clock::now()) * 1000.0);
    }
    return Median(lengths);
}

}  // namespace

int main() {
    ParallelBench bench;

    bench.delay.CalibrateDelay();
    std::printf("LoopCount after calibration: %d\n\n", bench.delay.LoopCount);

    std::printf("DelayMs (median of repeated pauses)\n");
    for (const auto& [ms, runs] : {std::pair{0.1f, 2000}, std::pair{10.0f, 100}}) {
        const double measured = MeasureDelay(bench.delay, ms, runs);
        const double error = (measured - ms) / ms;
        const bool met = std::abs(error) <= kDelayGoal;
        std::printf("  DelayMs(%g): %.4f ms, %+.1f %% of nominal   goal: within 10 %%   %s\n", ms,
                    measured, error * 100.0, Verdict(met));
    }

    // The same reads with pauses that cost nothing: what is left is the port accesses,
    // the line decoding and the simulator.
    bench.timeReads(2000);  // warm up
    bench.delay.setSpin([](std::int32_t, std::int32_t) {});
    const double pathOnly = bench.timeReads(200000);
    bench.delay.setSpin({});
    const double perRead = bench.timeReads(10000);
    const double share = pathOnly / perRead;

    std::printf("\nRegister reads over the simulated parallel port\n");
    std::printf("  reads per second: %.0f (%.1f us per read; its two pauses are 200 us nominal)\n",
                1.0 / perRead, perRead * 1e6);
    std::printf("  per read outside the pauses: %.2f us (%.0f reads per second without pauses)\n",
                pathOnly * 1e6, 1.0 / pathOnly);
    std::printf("  share of a read spent outside its pauses: %.2f %%   goal: at most 5 %%   %s\n",
                share * 100.0, Verdict(share <= kShareGoal));

    // The simulator alone: one frame in, one word out.
    constexpr int kFrames = 2000000;
    std::uint32_t sink = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kFrames; ++i) sink += bench.sensor.transfer(i & 1 ? 0x0400 : 0x0C00);
    const double perFrame = Seconds(start, Clock::now()) / kFrames;
    std::printf("\nSimulator\n  cost per frame: %.1f ns (checksum %08X)\n", perFrame * 1e9, sink);
    return 0;
}
