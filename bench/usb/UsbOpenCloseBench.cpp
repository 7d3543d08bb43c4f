// One open/close pair on the libusb path against an emulated board under umockdev (the
// board stays open and claimed after the first, so a pair is a look at the device list),
// and a register read there: its two bulk transfers and what the seam's open, pipe
// information and close add, with the count of real device opens during the reads. Each emulated
// ioctl is a socket round trip to umockdev's thread, so these figures state the cost under
// emulation, not on a real bus.

#include <unistd.h>

#include <array>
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
        state.UsbWordsOut[1] = state.UsbWordsOut[2] = 0x0400;
        std::uint8_t first = 2;
        spi.UsbTransferWords(first);  // opens the selected board after discovery
        const std::uint64_t opensBefore = driver.deviceOpens();
        const auto t2 = Clock::now();
        for (int i = 0; i < kReads && state.UsbReady; ++i) {
            state.UsbWordsOut[1] = state.UsbWordsOut[2] = 0x0400;
            std::uint8_t count = 2;
            spi.UsbTransferWords(count);
        }
        const auto t3 = Clock::now();
        // The same exchange as bare transfers on one handle: the floor of a read.
        const auto handle = driver.open("Ezusb-0");
        const std::array<std::uint8_t, 4> pipe0{0, 0, 0, 0};
        const std::array<std::uint8_t, 4> pipe1{1, 0, 0, 0};
        std::array<std::uint8_t, 7> packet{0x0D, 0x01, 0x02, 0x04, 0x00, 0x04, 0x00};
        std::array<std::uint8_t, 4> reply{};
        std::uint32_t got = 0;
        for (int i = 0; i < kReads; ++i) {
            driver.request(handle, usb::request::BulkWrite, pipe0.data(), pipe0.size(),
                           packet.data(), packet.size(), got);
            driver.request(handle, usb::request::BulkRead, pipe1.data(), pipe1.size(), reply.data(),
                           reply.size(), got);
        }
        driver.close(handle);
        const auto t4 = Clock::now();
        const double bareUs = std::chrono::duration<double, std::micro>(t4 - t3).count() / kReads;
        const double pairUs = std::chrono::duration<double, std::micro>(t1 - t0).count() / kPairs;
        const double readUs = std::chrono::duration<double, std::micro>(t3 - t2).count() / kReads;
        std::printf("libusb path under umockdev (emulated ioctls):\n");
        std::printf("  open/close pair:           %.1f us (%d pairs, %d failed)\n", pairUs, kPairs,
                    failed);
        std::printf("  register read (2 words):   %.1f us (open, pipe info, 2 bulk, close)%s\n",
                    readUs, state.UsbReady ? "" : "  -- adapter failed");
        std::printf("  two bare bulk transfers:   %.1f us (the read's floor)\n", bareUs);
        std::printf("  device opens during the reads: %llu\n",
                    static_cast<unsigned long long>(driver.deviceOpens() - opensBefore));
    }
    return 0;
}
