#include <gtest/gtest.h>

#include <fstream>

#include "TempDir.h"
#include "app/DelayCache.h"
#include "core/Delay.h"

namespace gyro::app {
namespace {

// A machine whose counting loop takes a known time per iteration, on a virtual clock.
struct Machine {
    explicit Machine(double secondsPerLoop) : perLoop(secondsPerLoop) {
        delay.setSpin([this](std::int32_t steps, std::int32_t loops) {
            now += static_cast<double>(steps) * loops * perLoop;
        });
    }
    double perLoop;
    double now = 0.0;
    Delay delay{[this] { return now; }};
};

class DelayCacheTest : public ::testing::Test {
  protected:
    bool run(Machine& machine, const std::string& cpu = "Test CPU 1") {
        DelayCacheOptions options;
        options.file = dir / "cache" / "delay-calibration";
        options.machine = cpu;
        options.clock = [&machine] { return machine.now; };
        return CalibrateOrReuse(
            machine.delay, false, [this](const std::string& text) { notices.push_back(text); },
            options);
    }
    testing::TempDir dir;
    std::vector<std::string> notices;
};

TEST_F(DelayCacheTest, CalibratesOnceThenReusesWhileThePauseStaysAccurate) {
    Machine first(1e-8);  // 1000 loops per 10 microseconds
    EXPECT_FALSE(run(first));
    EXPECT_EQ(first.delay.LoopCount, 1000);
    EXPECT_EQ(notices, std::vector<std::string>{kCalibratingNotice});
    EXPECT_EQ(ReadDelayCache(dir / "cache" / "delay-calibration", "Test CPU 1"), 1000);

    Machine again(1.04e-8);  // 4 % slower: still within the check's tolerance
    EXPECT_TRUE(run(again));
    EXPECT_EQ(again.delay.LoopCount, 1000);
    EXPECT_TRUE(again.delay.DelayCalibrated);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(DelayCacheTest, KeptCountMustNotMakePausesShort) {
    struct Case {
        const char* what;
        double perLoop;  // seconds per loop on the machine that reuses the kept count
        bool reused;
    };
    const Case cases[] = {
        {"7 % faster: pauses 7 % short", 0.93e-8, true},
        {"15 % faster: pauses 15 % short", 0.85e-8, false},
        {"20 % slower: pauses a little long", 1.20e-8, true},
        {"40 % slower", 1.40e-8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "cache");
        Machine first(1e-8);
        run(first);
        Machine later(c.perLoop);
        EXPECT_EQ(run(later), c.reused);
    }
}

TEST_F(DelayCacheTest, CalibratesAgainWhenTheKeptCountNoLongerFits) {
    Machine first(1e-8);
    run(first);
    notices.clear();

    struct Case {
        const char* what;
        double perLoop;
        std::string cpu;
        std::int32_t loopCount;
    };
    const Case cases[] = {
        {"twice as slow", 2e-8, "Test CPU 1", 500},
        {"another processor", 1e-8, "Test CPU 2", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        notices.clear();
        Machine machine(c.perLoop);
        EXPECT_FALSE(run(machine, c.cpu));
        EXPECT_EQ(machine.delay.LoopCount, c.loopCount);
        EXPECT_EQ(notices.size(), 1u);
        EXPECT_EQ(ReadDelayCache(dir / "cache" / "delay-calibration", c.cpu), c.loopCount);
    }
}

TEST_F(DelayCacheTest, DamagedFileIsIgnored) {
    const auto file = dir / "cache" / "delay-calibration";
    std::filesystem::create_directories(file.parent_path());
    for (const char* text : {"", "gyroeval delay calibration 1\ncpu Test CPU 1\nloopcount -5\n",
                             "gyroeval delay calibration 1\ncpu Test CPU 1\nloopcount 12ab\n",
                             "something else\ncpu Test CPU 1\nloopcount 1000\n"}) {
        std::ofstream(file) << text;
        EXPECT_EQ(ReadDelayCache(file, "Test CPU 1"), std::nullopt) << text;
    }
    Machine machine(1e-8);
    EXPECT_FALSE(run(machine));
    EXPECT_EQ(ReadDelayCache(file, "Test CPU 1"), 1000);
}

TEST(DelayCacheFile, FollowsTheCacheFolderOfTheEnvironment) {
    const char* saved = std::getenv("XDG_CACHE_HOME");
    const std::string keep = saved ? saved : "";
    setenv("XDG_CACHE_HOME", "/somewhere/cache", 1);
    EXPECT_EQ(DefaultDelayCacheFile(), "/somewhere/cache/gyroeval/delay-calibration");
    // A relative setting is not a valid cache folder: the home folder's is used.
    setenv("XDG_CACHE_HOME", "relative", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(DefaultDelayCacheFile(), "/home/someone/.cache/gyroeval/delay-calibration");
    if (saved) {
        setenv("XDG_CACHE_HOME", keep.c_str(), 1);
    } else {
        unsetenv("XDG_CACHE_HOME");
    }
    EXPECT_FALSE(CpuModel().empty());
}

}  // namespace
}  // namespace gyro::app
