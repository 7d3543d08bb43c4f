// An alarm set with gyroeval-cli on the simulated board fires when --sim-rate turns the
// board faster than its level, and not when slower.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CliRun.h"
#include "cli/CliOptions.h"

namespace gyro::cli::testing {
namespace {

TEST(AlarmsCli, SimRateMakesTheGyroAlarmFire) {
    CliFolder folder;
    const QStringList board{"--simulate", "--interface", "parallel"};
    ASSERT_EQ(folder.run(board + QStringList{"write", "Alm_Ctrl", "0x0200"}).code, kExitOk);
    ASSERT_EQ(folder.run(board + QStringList{"write", "Alm_Mag1", "0x8555"}).code, kExitOk);
    struct Case {
        const char* rate;
        const char* status;
    };
    const Case cases[] = {{"150", "Status raw=0100"},
                          {"50", "Status raw=0000"},
                          {"-150", "Status raw=0000"},
                          {"0", "Status raw=0000"}};
    for (const Case& c : cases) {
        // The board samples 256 times a second: a run that follows the last one at once
        // finds the samples of the rate before.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        const CliResult r = folder.run(board + QStringList{"--sim-rate", c.rate, "read", "Status"});
        EXPECT_EQ(r.code, kExitOk) << r.err;
        EXPECT_TRUE(Contains(r.out, c.status)) << c.rate << ": " << r.out;
    }
    const CliResult bad = folder.run(board + QStringList{"--sim-rate", "inf", "read", "Status"});
    EXPECT_EQ(bad.code, kExitUsage);
    EXPECT_TRUE(Contains(bad.err, "Bad --sim-rate 'inf'")) << bad.err;
    EXPECT_FALSE(bad.busTouched());
}

}  // namespace
}  // namespace gyro::cli::testing
