// DelayMs(0.1), DelayMs(1) and DelayMs(10), each 1000 times, while a second process pinned
// to the same processor alternates bursts of work and sleep of random lengths (so the
// processor's load, and with it often its speed, keeps changing). Each pause is timed by
// the monotonic clock from before the call to after it. Prints, per length, the shortest,
// median and longest ratio to nominal and the median excess in microseconds, beside the
// goal: never below 1.0, and a median of at most 1.05 x nominal + 5 us.
//
// For comparison the same pauses are made by a counting loop calibrated once (0.5 s
// against the clock, then counting only), as a busy-wait without the clock would do.
//
//     bench_delay [--no-load] [--nice N]   (the load process's nice value, default 19)

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/Delay.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Bursts of work and sleep, 0.1-5 ms each, until killed.
[[noreturn]] void Load() {
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> length(1e-4, 5e-3);
    volatile std::uint64_t sink = 0;
    for (;;) {
        const auto until = Clock::now() + std::chrono::duration<double>(length(random));
        while (Clock::now() < until) sink = sink + 1;
        const auto sleep = std::chrono::duration<double>(length(random));
        timespec ts{0, static_cast<long>(sleep.count() * 1e9)};
        nanosleep(&ts, nullptr);
    }
}

// The busy-wait as a count calibrated once: 0.5 s of counting against the clock.
struct CountedDelay {
    std::int64_t loopsPerStep = 1;
    static void Count(std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i) asm volatile("" ::: "memory");
    }
    void calibrate() {
        std::int64_t n = 1000;
        for (;;) {
            const auto t0 = Clock::now();
            Count(n);
            const double t = Seconds(t0, Clock::now());
            if (t >= 0.5) {
                loopsPerStep = std::max<std::int64_t>(
                    1, static_cast<std::int64_t>(static_cast<double>(n) * 1e-5 / t));
                return;
            }
            n *= t < 0.05 ? 10 : 2;
        }
    }
    void pause(float ms) {
        Count(static_cast<std::int64_t>(gyro::Delay::OuterSteps(ms)) * loopsPerStep);
    }
};

struct Figures {
    double shortest, median, longest, medianExcessUs;
};

Figures Measure(const std::function<void(float)>& pause, float ms, int runs) {
    std::vector<double> ratios;
    ratios.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        pause(ms);
        ratios.push_back(Seconds(t0, Clock::now()) * 1000.0 / ms);
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    return {ratios.front(), median, ratios.back(), (median - 1.0) * ms * 1000.0};
}

}  // namespace

int main(int argc, char** argv) {
    bool load = true;
    int niceValue = 19;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-load") == 0) load = false;
        if (std::strcmp(argv[i], "--nice") == 0 && i + 1 < argc) niceValue = std::atoi(argv[++i]);
    }

    // Both processes on the processor this one runs on.
    const int cpu = sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
    pid_t child = -1;
    if (load) {
        child = fork();
        if (child == 0) {
            setpriority(PRIO_PROCESS, 0, niceValue);
            Load();
        }
    }
    std::printf(
        "DelayMs against nominal, 1000 pauses each, processor %d%s\n", cpu,
        load ? (", a load process (nice " + std::to_string(niceValue) + ") on the same processor")
                   .c_str()
             : ", no load process");

    gyro::Delay delay;
    delay.CalibrateDelay();
    CountedDelay counted;
    counted.calibrate();

    constexpr int kRuns = 1000;
    bool met = true;
    std::printf("  %-22s %9s %9s %9s %14s  goal\n", "", "shortest", "median", "longest",
                "median excess");
    for (const float ms : {0.1f, 1.0f, 10.0f}) {
        const Figures f = Measure([&](float m) { delay.DelayMs(float{m}); }, ms, kRuns);
        const bool ok = f.shortest >= 1.0 && f.medianExcessUs <= 0.05 * ms * 1000.0 + 5.0;
        met = met && ok;
        std::printf("  DelayMs(%-5g)          %9.4f %9.4f %9.3f %11.2f us  %s\n", ms, f.shortest,
                    f.median, f.longest, f.medianExcessUs, ok ? "OK" : "MISSED");
    }
    for (const float ms : {0.1f, 1.0f, 10.0f}) {
        const Figures f = Measure([&](float m) { counted.pause(m); }, ms, kRuns);
        std::printf("  counted loop (%-5g)    %9.4f %9.4f %9.3f %11.2f us  (comparison)\n", ms,
                    f.shortest, f.median, f.longest, f.medianExcessUs);
    }

    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return met ? 0 : 1;
}
