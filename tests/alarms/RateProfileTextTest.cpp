// The simulated rate profile as typed after --sim-rate, and its reaching both programs.

#include <gtest/gtest.h>

#include <QStringList>

#include "app/RateProfileText.h"
#include "cli/CliOptions.h"
#include "ui/app/GuiOptions.h"

namespace gyro::app {
namespace {

using Kind = sim::RateProfile::Kind;

TEST(RateProfileText, ReadsConstantAndSineProfiles) {
    struct Case {
        const char* text;
        Kind kind;
        double rate, amplitude, frequency;
    };
    const Case cases[] = {
        {"150", Kind::Constant, 150, 0, 0},
        {"-20.5", Kind::Constant, -20.5, 0, 0},
        {"+3", Kind::Constant, 3, 0, 0},
        {"0", Kind::Constant, 0, 0, 0},
        {"1000", Kind::Constant, 1000, 0, 0},
        {"-1000", Kind::Constant, -1000, 0, 0},
        {"1e2", Kind::Constant, 100, 0, 0},
        {"sine:100:2", Kind::Sine, 0, 100, 2},
        {"sine:0.5:0.01", Kind::Sine, 0, 0.5, 0.01},
        {"sine:1000:1000", Kind::Sine, 0, 1000, 1000},
    };
    for (const Case& c : cases) {
        sim::RateProfile p;
        std::string error;
        ASSERT_TRUE(ParseRateProfile(c.text, p, error)) << c.text << ": " << error;
        EXPECT_EQ(p.kind, c.kind) << c.text;
        EXPECT_EQ(p.rate, c.rate) << c.text;
        EXPECT_EQ(p.amplitude, c.amplitude) << c.text;
        EXPECT_EQ(p.frequency, c.frequency) << c.text;
    }
}

TEST(RateProfileText, RefusesWhatIsNoFiniteRateWithinLimits) {
    for (const char* text : {"",
                             "abc",
                             "nan",
                             "NaN",
                             "inf",
                             "-inf",
                             "1e400",
                             "1001",
                             "-1000.5",
                             "150deg",
                             " 150",
                             "0x10",
                             "++1",
                             "sine",
                             "sine:",
                             "sine:100",
                             "sine:100:",
                             "sine::2",
                             "sine:-1:2",
                             "sine:100:-2",
                             "sine:1001:2",
                             "sine:100:1001",
                             "sine:nan:2",
                             "sine:100:inf",
                             "sine:100:2:3",
                             "Sine:100:2",
                             "\xC3\xBC"}) {
        sim::RateProfile p{Kind::Constant, 7.0, 0, 0};
        std::string error;
        EXPECT_FALSE(ParseRateProfile(text, p, error)) << text;
        EXPECT_EQ(p.kind, Kind::Constant) << text;  // left as it was
        EXPECT_EQ(p.rate, 7.0) << text;
        EXPECT_NE(error.find("-1000 to 1000"), std::string::npos) << error;
        EXPECT_NE(error.find("sine:AMPL:HZ"), std::string::npos) << error;
    }
}

TEST(RateProfileText, BothProgramsTakeTheOption) {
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
