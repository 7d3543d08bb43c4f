// The installed program itself: exit codes, the delay calibration kept between runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>

#include "CliRun.h"

namespace gyro::cli::testing {
namespace {

struct ProgramResult {
    int code = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the program in `folder` (its working directory, so ./CommPort.cfg is there) with
// its own cache folder.
ProgramResult RunProgram(const CliFolder& folder, const std::string& arguments) {
    const auto dir = folder.path();
    const std::string command = "cd '" + dir.string() + "' && XDG_CACHE_HOME='" +
                                (dir / "cache").string() + "' '" GYRO_CLI_PROGRAM "' " + arguments +
                                " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ProgramResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(dir / "out.txt");
    r.err = ReadAll(dir / "err.txt");
    return r;
}

TEST(CliProgram, CalibratesOnFirstUseAndExitsNonZeroOnBadInput) {
    CliFolder folder;
    const ProgramResult bad = RunProgram(folder, "--simulate read Nope");
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(Contains(bad.err, "Unknown register name 'Nope'")) << bad.err;
    // Bad input is refused before the delay is even calibrated.
    EXPECT_FALSE(Contains(bad.err, "Calibrating"));

    const ProgramResult first = RunProgram(folder, "--simulate write GYRO_OFST 0x1234");
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.err, "Calibrating the delay loop (a few seconds)...\n");
    EXPECT_TRUE(
        std::filesystem::exists(folder.path() / "cache" / "gyroeval" / "delay-calibration"));
    // The default state file lies beside ./CommPort.cfg.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "gyroeval-sim.state"));

    const ProgramResult read = RunProgram(folder, "--simulate read GYRO_OFST");
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(read.out, "GYRO_OFST raw=0234 value=564 scaled=10.32966\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "CommPort.cfg"));
}

}  // namespace
}  // namespace gyro::cli::testing
