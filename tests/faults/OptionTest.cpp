// Numbers and lists on the command line read strictly: what is not exactly a number or a
// board list is refused with exit code 2 before anything reaches the sensor.

#include <gtest/gtest.h>

#include <cmath>

#include "CliRun.h"
#include "core/StrictNumber.h"

namespace gyro {
namespace {

TEST(StrictNumber, IntegersAreHexAfter0xOrDecimalAndNothingElse) {
    struct Case {
        const char* text;
        bool ok;
        long long value;
    };
    const Case cases[] = {
        {"0x1F", true, 31},
        {"0XfF", true, 255},
        {" 42 ", true, 42},
        {"-32768", true, -32768},
        {"9223372036854775807", true, 9223372036854775807ll},
        {"-9223372036854775808", true, -9223372036854775807ll - 1},
        {"9223372036854775808", false, 0},
        {"0x8000000000000000", false, 0},
        {"0x -a", false, 0},
        {"0x 1", false, 0},
        {"0x0x10", false, 0},
        {"0x", false, 0},
        {"0x-1", false, 0},
        {"+5", false, 0},
        {"-", false, 0},
        {"12x", false, 0},
        {"1 2", false, 0},
        {"", false, 0},
        {"-0x10", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        long long value = -1;
        EXPECT_EQ(ParseStrictInteger(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(StrictNumber, NumbersAreFiniteDecimals) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"5", true, 5.0},       {"0.25", true, 0.25}, {"-1e3", true, -1000.0}, {".5", true, 0.5},
        {"nan", false, 0},      {"NaN", false, 0},    {"inf", false, 0},       {"-inf", false, 0},
        {"infinity", false, 0}, {"1e999", false, 0},  {"0x10", false, 0},      {"", false, 0},
        {"5ms", false, 0},      {"+5", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = -1;
        EXPECT_EQ(ParseFiniteNumber(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
}

}  // namespace
}  // namespace gyro

namespace gyro::cli::testing {
namespace {

TEST(CliOptionsStrict, HostileNumbersAndBoardListsExit2) {
    const std::string commas(100000, ',');
    struct Case {
        QStringList arguments;
        const char* says;
    };
    const Case cases[] = {
        {{"monitor", "--delay", "nan"}, "Bad delay 'nan'"},
        {{"monitor", "--delay", "inf"}, "Bad delay 'inf'"},
        {{"monitor", "--delay", "-nan"}, "Bad delay"},
        {{"write", "GYRO_OFST", "0x -a"}, "Bad value '0x -a'"},
        {{"write", "GYRO_OFST", "0x 1"}, "Bad value '0x 1'"},
        {{"write", "GYRO_OFST", "0x0x10"}, "Bad value '0x0x10'"},
        {{"--port", "0x 378", "read", "Status"}, "Bad port address"},
        {{"--sim-boards", "9:osprey", "devices"}, "needs a position 0-3"},
        {{"--sim-boards", "0:osprey,0:tanager", "devices"}, "uses a position twice"},
        {{"--sim-boards", QString::fromStdString(commas), "devices"}, "more than 4 boards"},
        {{"--sim-boards", "0:osprey", "read", "Status"}, nullptr},  // well formed: runs
        {{"spi", "--channel", "0x1", "1"}, "Bad channel"},
        {{"adapter", "--static-bits", "0x 1"}, "Bad static bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').left(60).toStdString());
        CliFolder folder;
        const CliResult r = folder.run(QStringList{"--simulate", "--trace"} + c.arguments);
        if (c.says == nullptr) {
            EXPECT_EQ(r.code, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.code, 2) << r.err.substr(0, 300);
        EXPECT_TRUE(Contains(r.err, c.says)) << r.err.substr(0, 300);
        EXPECT_LT(r.err.size(), 400u);  // a long list is quoted by its start only
        EXPECT_FALSE(r.busTouched());
    }
}

}  // namespace
}  // namespace gyro::cli::testing
