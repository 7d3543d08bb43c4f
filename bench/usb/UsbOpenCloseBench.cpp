// One open/close pair on the libusb path (device list, open, interface claim and release,
// close), against an emulated board under umockdev, and a register read there for
// comparison. Each emulated ioctl is a socket round trip to umockdev's thread, so these
// figures state the cost under emulation, not on a real bus.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EmulatedBoards.h"
#include "backends/libusb/LibusbDriver.h"
#include "core/Messages.h"
#include "interface/usb/EzUsb.h"
#include "interface/usb/UsbSpiDrivers.h"
#include "sim/SimClock.h"
#include "sim/SimSensor.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kPairs = 300;
constexpr int kReads = 300;
}  // namespace

int main(int argc, char** argv) {
    using namespace gyro;
    if (!testing::EmulatedBoards::Available()) {
        if (std::getenv("GYRO_UMOCKDEV_REEXEC") == nullptr) {
            ::setenv("GYRO_UMOCKDEV_REEXEC", "1", 1);
            ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);
            std::vector<char*> args = {const_cast<char*>("umockdev-wrapper")};
            for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
            args.push_back(nullptr);
            ::execvp("umockdev-wrapper", args.data());
        }
        std::puts("umockdev is not available: nothing measured");
        return 0;
    }
    sim::VirtualClock clock;
    sim::SimSensor sensor(clock, sim::idealOptions());
    testing::EmulatedBoards boards;
    boards.plug(1, sim::OspreyBoard(), &sensor);
    MessageRecorder messages;
    {
        usb::LibusbDriver driver(messages, usb::kDefaultAdapterVendorId);
        const auto t0 = Clock::now();
        int failed = 0;
        for (int i = 0; i < kPairs; ++i) {
            const auto h = driver.open("Ezusb-0");
            if (h == 0) ++failed;
            driver.close(h);
        }
        const auto t1 = Clock::now();

        usb::UsbState state;
        usb::EzUsb ezusb(state, driver, messages);
        ezusb.AdapterVendorId = usb::kDefaultAdapterVendorId;
        usb::UsbSpiDrivers spi(state, ezusb, messages);
        ezusb.FindUsbBuffers();
        const auto t2 = Clock::now();
        for (int i = 0; i < kReads && state.UsbReady; ++i) {
            state.UsbWordsOut[1] = state.UsbWordsOut[2] = 0x0400;
            std::uint8_t count = 2;
            spi.UsbTransferWords(count);
        }
        const auto t3 = Clock::now();
        const double pairUs = std::chrono::duration<double, std::micro>(t1 - t0).count() / kPairs;
        const double readUs = std::chrono::duration<double, std::micro>(t3 - t2).count() / kReads;
        std::printf("libusb path under umockdev (emulated ioctls):\n");
        std::printf("  open/close pair:           %.1f us (%d pairs, %d failed)\n", pairUs, kPairs,
                    failed);
        std::printf("  register read (2 words):   %.1f us (open, pipe info, 2 bulk, close)%s\n",
                    readUs, state.UsbReady ? "" : "  -- adapter failed");
    }
    return 0;
}
