// The command-line tool when the adapter fails in the middle of a command, and when its
// output cannot be written: it prints no value it did not read, says why and exits 1.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <streambuf>

#include "CliRun.h"
#include "app/Stack.h"
#include "sim/SimAdapter.h"

namespace gyro::cli::testing {
namespace {

const QStringList kUsb{"--simulate", "--interface", "usb"};

// Breaks the simulated board at the k-th register transfer (1-based; the settings the
// tool sends first do not count), as seen from the adapter trace.
struct Fault {
    const char* name;
    const char* message;  // what the adapter layer says
    std::function<void(sim::SimBoard&)> arm;
    int armShift;  // a write fault is armed one transfer ahead
};

const Fault kFaults[] = {
    {"short reply", "Error Reading SPI",
     [](sim::SimBoard& b) {
         b.faults.bulkRead = {sim::TransferFault::Kind::Short, b.bulkReads};
     },
     0},
    {"reply never comes", "Error Reading SPI",
     [](sim::SimBoard& b) {
         b.faults.bulkRead = {sim::TransferFault::Kind::Timeout, b.bulkReads};
     },
     0},
    {"stall on the command pipe", "Error Writing SPI",
     [](sim::SimBoard& b) {
         b.faults.bulkWrite = {sim::TransferFault::Kind::Fail, b.bulkWrites};
     },
     1},
    {"unplugged", "Error Reading SPI", [](sim::SimBoard& b) { b.faults.unplugged = true; }, 0},
};

std::function<void(app::Stack&)> BreakAt(const Fault& fault, int transfer) {
    return [&fault, transfer](app::Stack& stack) {
        sim::SimBoard* board = stack.simAdapter()->board(0);
        ASSERT_NE(board, nullptr);
        auto seen = std::make_shared<int>(0);
        stack.trace.enable(Trace::Usb);
        stack.trace.setSink([board, seen, &fault, transfer](const std::string& line) {
            // The word delay is the last setting sent before the first register transfer.
            if (line.rfind("usb out 0 0B", 0) == 0 && transfer - fault.armShift == 0)
                fault.arm(*board);
            if (line.rfind("usb out 0 0D", 0) != 0) return;
            if (++*seen == transfer - fault.armShift) fault.arm(*board);
        });
    };
}

struct Command {
    QStringList arguments;
    int failingTransfer;
    const char* says;
    const char* prints;  // what reaches stdout before the failure
};

TEST(CliAdapterFault, NoValueThatWasNotReadIsPrintedAndTheRunExits1) {
    const std::string header =
        "Supply_Out (V),Gyro_Out (deg/s),Aux_ADC (V),Temp_Out (dC),ANGL_OUT (deg)\n";
    const Command commands[] = {
        {{"read", "Prod_ID", "GYRO_OFST"}, 2, "Reading GYRO_OFST failed", ""},
        {{"--json", "read", "Prod_ID", "GYRO_OFST"}, 2, "Reading GYRO_OFST failed", ""},
        {{"dump"}, 6, "failed", ""},
        {{"write", "GYRO_OFST", "0x10"}, 1, "Writing GYRO_OFST failed", ""},
        // The gyro scale read, then two whole passes; the third pass fails at Aux_ADC.
        {{"monitor", "--count", "5", "--delay", "0"},
         1 + 5 * 2 + 3,
         "Monitor stopped at pass 3: Reading Aux_ADC failed",
         nullptr},
    };
    for (const Fault& fault : kFaults) {
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(fault.name) + ": " +
                         command.arguments.join(' ').toStdString());
            CliFolder folder;
            const int transfer = command.failingTransfer;
            const auto begin = std::chrono::steady_clock::now();
            const CliResult r = folder.run(kUsb + command.arguments, BreakAt(fault, transfer));
            const auto took = std::chrono::steady_clock::now() - begin;
            EXPECT_EQ(r.code, 1) << r.out;
            EXPECT_TRUE(Contains(r.err, fault.message)) << r.err;
            EXPECT_TRUE(Contains(r.err, command.says)) << r.err;
            if (command.prints) {
                EXPECT_EQ(r.out, command.prints);
            } else {
                // Rows only for the passes that were read whole.
                EXPECT_EQ(r.out.rfind(header, 0), 0u) << r.out;
                EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1 + 2) << r.out;
            }
            // The simulated board fails at once; no waiting for a time-out that never ends.
            EXPECT_LT(took, std::chrono::seconds(2));
        }
    }
}

TEST(CliAdapterFault, AFailedWriteOnTheParallelPortWithoutInterfaceIsNotDone) {
    // With no interface the register layer records that nothing was sent.
    CliFolder folder;
    const CliResult r = folder.run({"--interface", "none", "write", "GYRO_OFST", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Contains(r.err, "No interface selected")) << r.err;
}

// An output that takes nothing, as a full disk does.
class FullDisk : public std::streambuf {
  protected:
    int_type overflow(int_type) override {
        errno = ENOSPC;
        return traits_type::eof();
    }
    std::streamsize xsputn(const char*, std::streamsize) override {
        errno = ENOSPC;
        return 0;
    }
};

TEST(CliOutputFault, OutputThatCannotBeWrittenIsAFailureWithItsReason) {
    const QStringList commands[] = {
        {"--simulate", "--interface", "parallel", "read", "Prod_ID"},
        {"--simulate", "--interface", "parallel", "dump"},
        {"--simulate", "--interface", "parallel", "--json", "dump"},
        {"--simulate", "--interface", "parallel", "monitor", "--count", "3", "--delay", "0"},
        {"--simulate", "devices"},
        {"--help"},
    };
    for (const QStringList& arguments : commands) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        CliFolder folder;
        FullDisk full;
        std::ostream out(&full);
        const CliResult r = folder.run(arguments, out);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(Contains(
            r.err, "gyroeval-cli: the output could not be written: No space left on device"))
            << r.err;
    }
}

}  // namespace
}  // namespace gyro::cli::testing
