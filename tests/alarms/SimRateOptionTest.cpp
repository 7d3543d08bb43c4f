// The simulated rate given after --sim-rate reaching both programs' stack options.

#include <gtest/gtest.h>

#include <QStringList>

#include "cli/CliOptions.h"
#include "ui/app/GuiOptions.h"

namespace gyro::app {
namespace {

using Kind = sim::RateProfile::Kind;

TEST(SimRateOption, BothProgramsTakeIt) {
    const ui::GuiOptions gui = ui::ParseGuiOptions({"--simulate", "--sim-rate", "sine:100:2"});
    ASSERT_TRUE(gui.error.empty()) << gui.error;
    EXPECT_EQ(gui.stack.simProfile.kind, Kind::Sine);
    EXPECT_EQ(gui.stack.simProfile.amplitude, 100.0);
    EXPECT_EQ(gui.stack.simProfile.frequency, 2.0);
    EXPECT_FALSE(ui::ParseGuiOptions({"--sim-rate", "nan"}).error.empty());
    EXPECT_FALSE(ui::ParseGuiOptions({"--sim-rate"}).error.empty());

    const cli::ParseResult cli =
        cli::ParseCommandLine({"--simulate", "--sim-rate", "150", "read", "Status"});
    ASSERT_EQ(cli.status, cli::ParseResult::Status::Run) << cli.text;
    EXPECT_EQ(cli.options.stack.simProfile.kind, Kind::Constant);
    EXPECT_EQ(cli.options.stack.simProfile.rate, 150.0);
    const cli::ParseResult bad = cli::ParseCommandLine({"--sim-rate", "2000", "read", "Status"});
    EXPECT_NE(bad.status, cli::ParseResult::Status::Run);
    EXPECT_NE(bad.text.find("Bad --sim-rate '2000'"), std::string::npos) << bad.text;
}

}  // namespace
}  // namespace gyro::app
