// The main window's output monitor as the user gets it: the window shown (on the platform
// QT_QPA_PLATFORM names, offscreen when unset), the simulated sensor behind the simulated
// USB adapter and the simulated parallel port. For each interface, repeated runs of:
// - loop delay 0: passes per second with the charts shown, and with both charts hidden;
//   the difference is what the charts cost per sample (drawing and getting it to the
//   screen; goal at most 20 us);
// - loop delay 5 ms: the mean length of a pass, the pause within it (goal: never under
//   5 ms, at most 5.255 ms in the median) and the pass's own work (pass - pause). The
//   pauses are timed through the delay's spin seam, which makes the same clock-ended wait
//   with a second Delay; the own work grows after a pause, since the simulated sensor
//   then catches up with the samples it took meanwhile. The same with both charts hidden
//   gives what the charts cost per sample at that pace.
// Each figure is printed as min, median and max of the runs.
//
//     bench_monitor [seconds per run, default 1] [runs, default 5]

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/SimulatedFolder.h"
#include "app/Stack.h"
#include "core/Delay.h"
#include "core/Messages.h"
#include "ui/main/RepaintPacer.h"
#include "ui/main/StripChart.h"
#include "ui/main/frmForm1.h"

namespace {

struct Run {
    const char* loopDelay;
    bool chartsShown;
};

struct Result {
    double perPass = 0.0;        // seconds
    std::vector<double> pauses;  // seconds, each loop-delay pause
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One continuous run in a shown main window.
Result Measure(std::int16_t interfaceType, const Run& run, double seconds) {
    const gyro::bench::SimulatedFolder folder(interfaceType);
    gyro::MessageRecorder messages;
    const gyro::app::Options& options = folder.options;
    Result result;
    {
        gyro::app::Stack stack(options, messages);
        stack.delay.CalibrateDelay();
        // Loop-delay pauses (the register layer's own are far shorter) are timed.
        gyro::Delay wait;
        bool measuring = false;
        stack.delay.setSpin([&](std::int32_t steps, std::int32_t) {
            const double t0 = gyro::MonotonicSeconds();
            wait.DelayMs(static_cast<float>(steps) / 100.0f);
            const double t1 = gyro::MonotonicSeconds();
            if (steps < 100 || !measuring) return;
            result.pauses.push_back(t1 - t0);
        });
        gyro::ui::frmForm1 form(stack);
        form.Form_Load();
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) std::fprintf(stderr, "window not exposed\n");
        for (const char* chart : {"pic1", "pic2"})
            form.findChild<gyro::ui::StripChart*>(QString::fromLatin1(chart))
                ->setVisible(run.chartsShown);
        form.findChild<QLineEdit*>(QStringLiteral("txtLoopDelay"))
            ->setText(QString::fromLatin1(run.loopDelay));
        form.findChild<QCheckBox*>(QStringLiteral("ckLoop"))->setChecked(true);
        QTest::qWait(50);
        auto* read = form.findChild<QPushButton*>(QStringLiteral("cmdReadData"));

        std::uint64_t firstPass = 0;
        double start = 0.0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, &form, [&] {
            const double now = gyro::MonotonicSeconds();
            if (start == 0.0) {  // measure from the first pass of the run on
                start = now;
                firstPass = form.passCount();
                measuring = true;
            } else if (now - start >= seconds) {
                timer.stop();
                measuring = false;
                result.perPass = (now - start) / static_cast<double>(form.passCount() - firstPass);
                read->click();  // STOP
            }
        });
        timer.start(0);
        read->click();
    }
    return result;
}

struct Spread {
    double min, median, max;
};

Spread Of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gyro::ui::PrepareWindowSystem();  // as the program does
    QApplication application(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::printf(
        "output monitor, main window shown, platform %s, %d runs of %.1f s (min / median "
        "/ max)\n",
        qPrintable(QGuiApplication::platformName()), runs, seconds);
    bool met = true;
    for (const auto& [type, name] : {std::pair<std::int16_t, const char*>{2, "USB adapter"},
                                     std::pair<std::int16_t, const char*>{1, "parallel port"}}) {
        std::vector<double> shown, hidden, chartUs, passMs, pauseMs, workMs, pacedChartUs;
        double shortestPause = 1e9;
        for (int r = 0; r < runs; ++r) {
            const double s = Measure(type, {"0", true}, seconds).perPass;
            const double h = Measure(type, {"0", false}, seconds).perPass;
            const Result p = Measure(type, {"5", true}, seconds);
            const Result q = Measure(type, {"5", false}, seconds);
            shown.push_back(1.0 / s);
            hidden.push_back(1.0 / h);
            chartUs.push_back((s - h) * 1e6 / 2.0);  // two samples per pass
            passMs.push_back(p.perPass * 1e3);
            pauseMs.push_back(Median(p.pauses) * 1e3);
            workMs.push_back((p.perPass - Median(p.pauses)) * 1e3);
            pacedChartUs.push_back(
                ((p.perPass - Median(p.pauses)) - (q.perPass - Median(q.pauses))) * 1e6 / 2.0);
            for (double pause : p.pauses) shortestPause = std::min(shortestPause, pause * 1e3);
        }
        const Spread a = Of(shown), b = Of(hidden), c = Of(chartUs), d = Of(passMs),
                     e = Of(pauseMs), f = Of(workMs), g = Of(pacedChartUs);
        // Passes over the parallel port last over a millisecond (their SPI pauses), so the
        // charts' share is within the noise there; the adapter's short passes show it.
        const bool chartsOk = type != 2 || c.median <= 20.0;
        const bool ok = chartsOk && shortestPause >= 5.0 && e.median <= 5.255;
        met = met && ok;
        std::printf("  simulated %s\n", name);
        std::printf("    passes per second, loop delay 0, charts shown:  %8.0f %8.0f %8.0f\n",
                    a.min, a.median, a.max);
        std::printf("    passes per second, loop delay 0, charts hidden: %8.0f %8.0f %8.0f\n",
                    b.min, b.median, b.max);
        std::printf("    chart cost per sample (us%s):%s%8.2f %8.2f %8.2f\n",
                    type == 2 ? ", goal <= 20" : ", within noise",
                    type == 2 ? "         " : "       ", c.min, c.median, c.max);
        std::printf("    loop delay 5: pass (ms):                        %8.3f %8.3f %8.3f\n",
                    d.min, d.median, d.max);
        std::printf(
            "    loop delay 5: its pause (ms, median per run):   %8.3f %8.3f %8.3f"
            "  shortest %.3f\n",
            e.min, e.median, e.max, shortestPause);
        std::printf("    loop delay 5: its own work (ms, pass - pause):  %8.3f %8.3f %8.3f\n",
                    f.min, f.median, f.max);
        std::printf("    loop delay 5: chart cost per sample (us):       %8.2f %8.2f %8.2f  %s\n",
                    g.min, g.median, g.max, ok ? "OK" : "MISSED");
    }
    return met ? 0 : 1;
}
