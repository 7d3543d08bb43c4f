// The live recording, end to end: RegisterAccess over the simulated parallel port down to
// the simulated sensor, on a virtual clock. The simulator's noise model must come back out
// of the analysis.

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/AllanDeviation.h"
#include "analysis/NoiseCoefficients.h"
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

namespace gyro::analysis {
namespace {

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

sim::SensorOptions ConstantRate(double rate) {
    sim::SensorOptions o = sim::idealOptions();
    o.profile = {sim::RateProfile::Kind::Constant, rate, 0, 0};
    return o;
}

TEST(LiveRecord, CountsEachSampleOnceWhateverTheReadingSpeed) {
    for (const double perSample : {0.25, 1.0}) {
        SimRecordBus bus(ConstantRate(10.0));
        bus.regs.WriteReg(reg::Smpl_Prd, 4);  // 5 x 1.953 ms
        const double tau0 = 5 * 0.001953;
        const LiveRecording r = bus.record(2.0, perSample * tau0);
        EXPECT_DOUBLE_EQ(r.tau0, tau0);
        EXPECT_FALSE(r.cancelled);
        EXPECT_NEAR(static_cast<double>(r.rates.size()), 2.0 / tau0, 1.0) << perSample;
        EXPECT_EQ(r.missed, 0u);
        for (double v : r.rates) ASSERT_NEAR(v, 10.0, 0.07326 / 2);
    }
}

TEST(LiveRecord, ReadingSlowerThanTheSensorReportsTheMissedSamples) {
    SimRecordBus bus(ConstantRate(0.0));
    bus.regs.WriteReg(reg::Smpl_Prd, 4);
    const LiveRecording r = bus.record(1.0, 2.5 * 5 * 0.001953);
    EXPECT_GT(r.missed, r.rates.size());
}

TEST(LiveRecord, CancelledEarlyKeepsWhatWasTakenAndStillGivesACurve) {
    sim::SensorOptions o = sim::idealOptions();
    o.whiteNoiseDensity = 0.05;
    SimRecordBus bus(o);
    const LiveRecording r = bus.record(3600.0, 0.002, 500);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.rates.size(), 500u);
    EXPECT_LT(r.elapsed, 3.0);
    const auto m = AveragingFactors({}, r.rates.size(), r.tau0);
    const AllanCurve curve = OverlappingAllan(r.rates, r.tau0, m);
    EXPECT_EQ(curve.points.size(), m.size());
    EXPECT_GT(curve.points.front().adev, 0.0);
}

// The configured white-noise density and bias instability, read back from a long record
// of the sensor at its slowest-but-one time base.
TEST(LiveRecord, SimulatorNoiseModelComesBackOutOfTheAnalysis) {
    sim::SensorOptions o = sim::idealOptions(21);
    o.whiteNoiseDensity = 0.05;  // deg/s/sqrt(Hz): 3 deg/sqrt(h)
    o.biasInstability = 50.0;    // deg/h
    o.turnOnBiasSigma = 0.5;     // a bias far above the noise changes nothing
    SimRecordBus bus(o);
    bus.regs.WriteReg(reg::Smpl_Prd, kSlowRate);
    bus.regs.WriteReg(reg::Sens_Avg, 0x0100);  // 80 deg/s: the finest LSB, one tap
    const double tau0 = 2 * 0.06054;
    // Eleven hours: the floor is read near 10^3 s, where the flicker model is flat.
    const LiveRecording r = bus.record(40000.0, tau0);
    ASSERT_EQ(r.missed, 0u);
    ASSERT_GT(r.rates.size(), 330000u);
    const auto m = AveragingFactors({}, r.rates.size(), r.tau0);
    const AllanCurve curve = OverlappingAllan(r.rates, r.tau0, m);
    const NoiseCoefficients n = ReadCoefficients(curve.points);
    ASSERT_TRUE(n.angleRandomWalk.visible);
    ASSERT_TRUE(n.biasInstability.visible);
    EXPECT_NEAR(n.angleRandomWalk.value / (60.0 * o.whiteNoiseDensity), 1.0, 0.1);
    EXPECT_NEAR(n.biasInstability.value / o.biasInstability, 1.0, 0.1);
}

}  // namespace
}  // namespace gyro::analysis
