#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "TempDir.h"
#include "backends/SystemPortIo.h"
#include "backends/ppdev/PpdevPortIo.h"
#include "backends/rawio/RawPortIo.h"

namespace gyro::backends {
namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A fake /proc/sys/dev/parport and /dev.
class FakeSystem {
  public:
    FakeSystem() {
        std::filesystem::create_directories(proc());
        std::filesystem::create_directories(dev());
        std::filesystem::create_directories(proc() / "default");  // not a port
    }
    void addPort(int number, const std::string& baseAddr) {
        const auto dir = proc() / ("parport" + std::to_string(number));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "base-addr") << baseAddr;
    }
    void addNode(int number) { std::ofstream(dev() / ("parport" + std::to_string(number))); }
    std::filesystem::path proc() const { return dir_ / "proc"; }
    std::filesystem::path dev() const { return dir_ / "dev"; }
    PpdevPaths paths() const { return {proc(), dev(), {}}; }

  private:
    testing::TempDir dir_;
};

TEST(Ppdev, ListsThePortsTheKernelShows) {
    FakeSystem system;
    system.addPort(1, "632\t1656\n");
    system.addPort(0, "888\t1912\n");
    system.addPort(2, "");
    const auto ports = ListParports(system.proc());
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].number, 0);
    EXPECT_EQ(ports[0].addresses, (std::vector<std::uint32_t>{888, 1912}));
    EXPECT_EQ(ports[1].addresses, (std::vector<std::uint32_t>{632, 1656}));
    EXPECT_TRUE(ports[2].addresses.empty());
    EXPECT_TRUE(ListParports(system.proc() / "missing").empty());
}

TEST(Ppdev, ClaimSaysWhatIsMissing) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> ports;
        bool node;
        int openError;  // 0: the real open
        PpdevPortIo::Failure failure;
        std::vector<std::string> says;
    };
    const Case cases[] = {
        {"no ports at all",
         {},
         false,
         0,
         PpdevPortIo::Failure::NoPort,
         {"No parallel port at base address 0x0378: ", "lists no ports",
          "sudo modprobe parport_pc"}},
        {"a port elsewhere",
         {{0, "632\t1656\n"}, {1, "53264\n"}},
         false,
         0,
         PpdevPortIo::Failure::NoPort,
         {"No parallel port at base address 0x0378: ",
          "lists parport0 at 0x0278, parport1 at 0xD010"}},
        {"no device node",
         {{0, "888\t1912\n"}},
         false,
         0,
         PpdevPortIo::Failure::NoDevice,
         {"No device ", "/parport0 for the parallel port at 0x0378", "sudo modprobe ppdev"}},
        {"no permission",
         {{0, "888\t1912\n"}},
         true,
         EACCES,
         PpdevPortIo::Failure::Permission,
         {"Permission denied on ",
          "/parport0: add your user to the group lp (sudo adduser $USER lp) and log in again"}},
        {"not a parallel port",
         {{0, "888\t1912\n"}},
         true,
         0,
         PpdevPortIo::Failure::ClaimFailed,
         {"Cannot claim ", "/parport0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem system;
        for (const auto& [n, text] : c.ports) system.addPort(n, text);
        if (c.node) system.addNode(0);
        PpdevPaths paths = system.paths();
        if (c.openError)
            paths.open = [error = c.openError](const char*, int) {
                errno = error;
                return -1;
            };
        PpdevPortIo port(paths);
        const std::string text = port.claim(0x378);
        EXPECT_EQ(port.lastFailure(), c.failure);
        for (const std::string& part : c.says) EXPECT_TRUE(Contains(text, part)) << text;
        EXPECT_TRUE(port.device().empty());
        // Without a claimed port nothing reaches the bus, and reads see an empty bus.
        port.vbOut(0x378, 0x55);
        EXPECT_EQ(port.vbInp(0x379), 0xFF);
    }
}

TEST(Ppdev, PermissionTextIsExact) {
    FakeSystem system;
    system.addPort(0, "888\t1912\n");
    system.addNode(0);
    PpdevPaths paths = system.paths();
    paths.open = [](const char*, int) {
        errno = EACCES;
        return -1;
    };
    PpdevPortIo port(paths);
    EXPECT_EQ(port.claim(0x378),
              "Permission denied on " + (system.dev() / "parport0").string() +
                  ": add your user to the group lp (sudo adduser $USER lp) and log in again");
}

TEST(RawIo, ClaimNeedsRootAndThePortPermission) {
    struct Case {
        const char* what;
        uid_t user;
        int iopermResult;
        bool claimed;
        std::string says;
    };
    const Case cases[] = {
        {"not root", 1000, 0, false, "Raw port access to 0x0378 needs root"},
        {"root, refused", 0, -1, false, "refused (ioperm: Operation not permitted)"},
        {"root, granted", 0, 0, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::tuple<unsigned long, unsigned long, int>> calls;
        RawIoSystem system{[&c] { return c.user; },
                           [&](unsigned long from, unsigned long count, int on) {
                               calls.emplace_back(from, count, on);
                               errno = EPERM;
                               return c.iopermResult;
                           }};
        {
            RawPortIo port(system);
            const std::string text = port.claim(0x378);
            if (!RawPortIo::Supported()) GTEST_SKIP() << "no port I/O on this processor";
            EXPECT_TRUE(Contains(text, c.says)) << text;
            EXPECT_EQ(text.empty(), c.claimed);
            EXPECT_EQ(port.claimed(), c.claimed);
            // Unclaimed registers are never touched.
            port.vbOut(0x400, 1);
            EXPECT_EQ(port.vbInp(0x400), 0xFF);
        }
        if (c.claimed) {
            // The three registers are asked for, and given back when the backend goes.
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[0], std::make_tuple(0x378ul, 3ul, 1));
            EXPECT_EQ(calls[1], std::make_tuple(0x378ul, 3ul, 0));
        }
    }
}

TEST(SystemPort, FallsBackToRawIoOnlyForRootWithoutAPpdevDevice) {
    struct Case {
        const char* what;
        uid_t user;
        bool node;
        int openError;
        std::string active;
        std::string says;
    };
    const Case cases[] = {
        {"user, no port", 1000, false, 0, "", "No parallel port at base address 0x0378"},
        {"root, no port", 0, false, 0, "raw", ""},
        {"root, permission denied", 0, true, EACCES, "", "Permission denied on "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!RawPortIo::Supported()) GTEST_SKIP() << "no port I/O on this processor";
        FakeSystem system;
        if (c.node) {
            system.addPort(0, "888\n");
            system.addNode(0);
        }
        PpdevPaths paths = system.paths();
        if (c.openError)
            paths.open = [error = c.openError](const char*, int) {
                errno = error;
                return -1;
            };
        SystemPortIo port(paths, RawIoSystem{[&c] { return c.user; },
                                             [](unsigned long, unsigned long, int) { return 0; }});
        const std::string text = port.claim(0x378);
        EXPECT_EQ(port.active(), c.active);
        EXPECT_TRUE(Contains(text, c.says)) << text;
        if (c.active.empty()) {
            EXPECT_EQ(port.vbInp(0x379), 0xFF);
        }
    }
}

}  // namespace
}  // namespace gyro::backends
