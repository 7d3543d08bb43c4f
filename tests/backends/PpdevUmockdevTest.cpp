// The ppdev backend's real ioctl path against an emulated /dev/parport0: umockdev's preload
// hands every ioctl on the device node to a handler here, which drives the simulated
// parallel port and sensor. So the register path runs unchanged from WriteReg down to
// the ioctl calls, and the sensor sees the frames exactly as a wired board would.

#include <gtest/gtest.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <umockdev.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "ParallelRegisterPath.h"
#include "TempDir.h"
#include "backends/ppdev/PpdevPortIo.h"
#include "core/Trace.h"
#include "device/PortIo.h"
#include "sim/SimParallelPort.h"
#include "sim/SimSensor.h"

namespace gyro::backends {
namespace {

constexpr std::uint16_t kBase = 0x378;

bool InsidePreload() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

// /dev/parport0 in a umockdev testbed, with the simulated board on its lines.
class EmulatedParport {
  public:
    EmulatedParport() {
        testbed_ = umockdev_testbed_new();
        GError* error = nullptr;
        const bool added =
            umockdev_testbed_add_from_string(testbed_,
                                             "P: /devices/platform/parport_pc.956/ppdev/parport0\n"
                                             "N: parport0\n"
                                             "E: SUBSYSTEM=ppdev\n"
                                             "E: DEVNAME=/dev/parport0\n"
                                             "E: MAJOR=99\n"
                                             "E: MINOR=0\n"
                                             "A: dev=99:0\\n\n",
                                             &error);
        if (!added) {
            failure_ = error ? error->message : "cannot add the device";
            if (error) g_error_free(error);
            return;
        }
        handler_ = umockdev_ioctl_base_new();
        g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&EmulatedParport::OnIoctl), this);
        if (!umockdev_testbed_attach_ioctl(testbed_, "/dev/parport0", handler_, &error)) {
            failure_ = error ? error->message : "cannot attach the ioctl handler";
            if (error) g_error_free(error);
        }
    }
    ~EmulatedParport() {
        if (handler_) {
            umockdev_testbed_detach_ioctl(testbed_, "/dev/parport0", nullptr);
            g_object_unref(handler_);
        }
        g_object_unref(testbed_);
    }
    EmulatedParport(const EmulatedParport&) = delete;
    EmulatedParport& operator=(const EmulatedParport&) = delete;

    const std::string& failure() const { return failure_; }

    // The emulation runs on umockdev's own thread; hold this to look at its state.
    std::mutex& lock() { return mutex_; }
    sim::SimSensor& sensor() { return sensor_; }
    sim::SimParallelPort& port() { return port_; }
    bool claimed() const { return claimed_; }
    void setBusy(bool busy) { busy_ = busy; }
    // The port goes away under a claim: every request fails as for a removed device.
    void setGone(bool gone) { gone_ = gone; }
    std::vector<unsigned long> unknownRequests() const { return unknown_; }

  private:
    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        static_cast<EmulatedParport*>(self)->handle(client);
        return TRUE;
    }

    void handle(UMockdevIoctlClient* client) {
        const unsigned long request = umockdev_ioctl_client_get_request(client);
        const std::size_t size = _IOC_SIZE(request);
        UMockdevIoctlData* data = nullptr;
        if (size != 0) {
            data = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, size,
                                               nullptr);
            if (data == nullptr) {
                umockdev_ioctl_client_complete(client, -1, EFAULT);
                return;
            }
        }
        int error = 0;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            error = serve(request, data);
        }
        umockdev_ioctl_client_complete(client, error ? -1 : 0, error);
    }

    // The ppdev requests, as the kernel answers them: register access needs the claim.
    int serve(unsigned long request, UMockdevIoctlData* data) {
        if (gone_) return ENODEV;
        if (request == PPCLAIM) {
            if (busy_) return EBUSY;
            claimed_ = true;
            return 0;
        }
        if (request == PPRELEASE) {
            if (!claimed_) return EINVAL;
            claimed_ = false;
            return 0;
        }
        if (!claimed_) return EINVAL;
        struct Register {
            unsigned long write;
            unsigned long read;
            std::uint16_t address;
        };
        static constexpr Register kRegisters[] = {
            {PPWDATA, PPRDATA, kBase},
            {0, PPRSTATUS, kBase + 1},
            {PPWCONTROL, PPRCONTROL, kBase + 2},
        };
        for (const Register& r : kRegisters) {
            if (request == r.write && r.write != 0) {
                port_.vbOut(r.address, data->data[0]);
                return 0;
            }
            if (request == r.read) {
                data->data[0] = port_.vbInp(r.address);
                return 0;
            }
        }
        unknown_.push_back(request);
        return ENOTTY;
    }

    UMockdevTestbed* testbed_ = nullptr;
    UMockdevIoctlBase* handler_ = nullptr;
    std::string failure_;
    std::mutex mutex_;
    sim::VirtualClock clock_{10.0};
    sim::SimSensor sensor_{clock_, sim::idealOptions()};
    sim::SimParallelPort port_{sensor_, kBase};
    bool claimed_ = false;
    bool busy_ = false;
    bool gone_ = false;
    std::vector<unsigned long> unknown_;
};

class PpdevUmockdevTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!InsidePreload()) GTEST_SKIP() << "umockdev is not available (umockdev-wrapper)";
        ASSERT_EQ(emulation.failure(), "");
        // The kernel's port listing; /dev itself comes from the testbed.
        std::filesystem::create_directories(proc.path() / "parport0");
        std::ofstream(proc.path() / "parport0" / "base-addr") << "888\t1912\n";
    }
    PpdevPaths paths() const { return PpdevPaths{proc.path(), "/dev", {}}; }

    EmulatedParport emulation;
    gyro::testing::TempDir proc;
};

TEST_F(PpdevUmockdevTest, RegisterWriteAndReadThroughTheIoctls) {
    PpdevPortIo ppdev(paths());
    ASSERT_EQ(ppdev.claim(kBase), "");
    EXPECT_EQ(ppdev.device(), "/dev/parport0");
    {
        std::lock_guard<std::mutex> guard(emulation.lock());
        EXPECT_TRUE(emulation.claimed());
    }

    Trace trace;
    std::vector<std::string> lines;
    trace.enable(Trace::Port);
    trace.setSink([&](const std::string& line) { lines.push_back(line); });
    TracingPortIo port(ppdev, trace);
    testing::ParallelRegisterPath path(port, kBase);

    path.parallel.ParPortInit();
    path.regs.WriteReg(reg::GYRO_OFST, 0x1234);
    path.regs.ReadReg(reg::GYRO_OFST);
    EXPECT_EQ(path.results.RegValue, 0x0234);
    path.regs.ReadReg(reg::Prod_ID);
    EXPECT_EQ(path.results.RegValue, 24715);
    {
        std::lock_guard<std::mutex> guard(emulation.lock());
        EXPECT_EQ(emulation.sensor().peek(20) & 0x0FFF, 0x0234);
        EXPECT_EQ(emulation.port().framesCompleted(), 6u);
        EXPECT_EQ(emulation.port().framesAborted(), 0u);
        EXPECT_TRUE(emulation.unknownRequests().empty());
    }
    // The status reads came from the lines themselves (idle bits as a real port has them).
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        if (line.rfind("port in 0379 -> ", 0) == 0) {
            EXPECT_TRUE(line.ends_with("38") || line.ends_with("78")) << line;
        }
    }
}

TEST_F(PpdevUmockdevTest, APortThatGoesAwayFailsTheRegisterOperation) {
    PpdevPortIo ppdev(paths());
    ASSERT_EQ(ppdev.claim(kBase), "");
    testing::ParallelRegisterPath path(ppdev, kBase);
    RegisterAccess& regs = path.regs;

    regs.ReadReg(reg::Prod_ID);
    EXPECT_FALSE(regs.lastFailed()) << regs.lastFailure();
    {
        std::lock_guard<std::mutex> guard(emulation.lock());
        emulation.setGone(true);
    }
    regs.ReadReg(reg::Prod_ID);
    EXPECT_EQ(regs.lastFailure(), "/dev/parport0: writing the data register: No such device");
    regs.WriteReg(reg::GYRO_OFST, 1);
    EXPECT_TRUE(regs.lastFailed());
    // The windows see no message, as before.
    EXPECT_TRUE(path.messages.messages.empty());
}

TEST_F(PpdevUmockdevTest, DataAndControlReadBackAndTheClaimIsReleased) {
    {
        PpdevPortIo ppdev(paths());
        ASSERT_EQ(ppdev.claim(kBase), "");
        ppdev.vbOut(kBase + 2, 0x0C);
        EXPECT_EQ(ppdev.vbInp(kBase + 2), 0x0C);
        ppdev.vbOut(kBase, 0x04);
        EXPECT_EQ(ppdev.vbInp(kBase), 0x04);
        // The status register has no outputs: a write is not passed on.
        ppdev.vbOut(kBase + 1, 0x40);
        EXPECT_EQ(ppdev.vbInp(kBase + 1), 0x78);
        // Addresses outside the port's three registers reach nothing.
        EXPECT_EQ(ppdev.vbInp(kBase + 3), 0xFF);
    }
    std::lock_guard<std::mutex> guard(emulation.lock());
    EXPECT_FALSE(emulation.claimed());
    EXPECT_TRUE(emulation.unknownRequests().empty());
}

TEST_F(PpdevUmockdevTest, PortHeldElsewhereIsReported) {
    {
        std::lock_guard<std::mutex> guard(emulation.lock());
        emulation.setBusy(true);
    }
    PpdevPortIo ppdev(paths());
    const std::string text = ppdev.claim(kBase);
    EXPECT_EQ(ppdev.lastFailure(), PpdevPortIo::Failure::ClaimFailed);
    EXPECT_NE(text.find("Cannot claim /dev/parport0: " + std::string(std::strerror(EBUSY))),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace gyro::backends

// Outside the umockdev preload the program runs itself again under umockdev-wrapper
// when that is installed; otherwise the tests skip.
int main(int argc, char** argv) {
    if (!gyro::backends::InsidePreload() && std::getenv("GYRO_PPDEV_UMOCKDEV_REEXEC") == nullptr) {
        ::setenv("GYRO_PPDEV_UMOCKDEV_REEXEC", "1", 1);
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options =
            std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        std::vector<char*> args{const_cast<char*>("umockdev-wrapper")};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("umockdev-wrapper", args.data());  // returns only when it is missing
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
