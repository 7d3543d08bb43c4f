// Cost of one strip-chart sample: StripChart::plot on a chart of the size it has in the
// main window, fed with a sine that crosses the range, for both charts as one monitor
// pass does, on the platform given by QT_QPA_PLATFORM (offscreen when unset). Prints
// each figure beside its goal (20 us per sample, under 0.4 % of the default 5 ms pass):
// plotting alone; plotting and the event processing that shows it, passes back to back;
// and the same with a pass every 5 ms. The window paces its repaints as the main window
// does (RepaintPacer); "bench_chart unpaced" shows every pass on its own, as before.

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "ui/main/RepaintPacer.h"
#include "ui/main/StripChart.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    gyro::ui::PrepareWindowSystem();  // as the program does
    QApplication app(argc, argv);
    // Both charts in one window, as in the main window's "Data Plot" group.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* rateChart = new gyro::ui::StripChart(gyro::ui::ChartKind::Rate);
    auto* temperatureChart = new gyro::ui::StripChart(gyro::ui::ChartKind::Temperature);
    layout->addWidget(rateChart);
    layout->addWidget(temperatureChart);
    // Chart size in pixels: the arguments "width height", else 700 x 180.
    const bool sized = argc > 2 && std::atoi(argv[1]) > 0;
    const int width = sized ? std::atoi(argv[1]) : 700;
    const int height = sized ? std::atoi(argv[2]) : 180;
    rateChart->setFixedSize(width, height);
    temperatureChart->setFixedSize(width, height);
    // The main window paces its repaints to the screen's frames; so does this one, unless
    // the arguments end with "unpaced".
    const bool unpaced = argc > 1 && std::strcmp(argv[argc - 1], "unpaced") == 0;
    if (!unpaced) new gyro::ui::RepaintPacer(&window);
    window.show();
    gyro::ui::StripChart& rate = *rateChart;
    gyro::ui::StripChart& temperature = *temperatureChart;
    QApplication::processEvents();

    float rateTop = 400.0f;
    float rateBottom = -400.0f;
    float tempTop = 90.0f;
    float tempBottom = -45.0f;
    auto pass = [&](int i) {
        const double phase = 2.0 * std::numbers::pi * i / 97.0;
        rate.plot(static_cast<float>(380.0 * std::sin(phase)), rateTop, rateBottom);
        temperature.plot(static_cast<float>(25.0 + 10.0 * std::cos(phase)), tempTop, tempBottom);
    };

    constexpr int kWarmup = 2000;
    constexpr int kRounds = 9;
    constexpr int kPlotPasses = 20000;  // per round
    constexpr int kShownPasses = 5000;  // per round, each followed by event processing
    constexpr int kPacedPasses = 100;   // per round, one pass every 5 ms
    for (int i = 0; i < kWarmup; ++i) pass(i);
    QApplication::processEvents();

    // Each figure is the median over rounds (us per sample), so that other work on the
    // machine in one round does not decide it; the fastest round is shown beside it.
    using Clock = std::chrono::steady_clock;
    auto perSample = [](Clock::duration d, int passes) {
        return std::chrono::duration<double, std::micro>(d).count() / (2.0 * passes);
    };
    std::vector<double> plotUs;
    std::vector<double> shownUs;
    std::vector<double> pacedUs;
    int i = 0;
    // Passes at the monitor's default pace (a 5 ms loop delay): only the time spent plotting
    // and processing events counts, not the wait between passes. The same passes without
    // plotting are taken off, since the first event processing after a wait costs more than
    // the next (caches gone cold) whatever the chart does.
    // Paints of the rate chart while passes come at that pace: the repaints per pass.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    rateChart->installEventFilter(&counter);
    int pacedPaints = 0;
    int pacedPassesDone = 0;
    auto paced = [&](int passes, bool plot) {
        const int paintsBefore = counter.paints;
        Clock::duration busy{};
        for (int n = 0; n < passes; ++n) {
            const auto t0 = Clock::now();
            if (plot) pass(i++);
            QApplication::processEvents();
            const auto t1 = Clock::now();
            busy += t1 - t0;
            while (Clock::now() - t1 < std::chrono::milliseconds(5)) {
            }
        }
        QApplication::processEvents();
        if (plot) {
            pacedPaints += counter.paints - paintsBefore;
            pacedPassesDone += passes;
        }
        return perSample(busy, passes);
    };
    for (int round = 0; round < kRounds; ++round) {
        // Plot alone.
        auto t0 = Clock::now();
        for (int n = 0; n < kPlotPasses; ++n) pass(i++);
        plotUs.push_back(perSample(Clock::now() - t0, kPlotPasses));
        QApplication::processEvents();
        // Plot and show, as the monitor's event processing after each pass does.
        t0 = Clock::now();
        for (int n = 0; n < kShownPasses; ++n) {
            pass(i++);
            QApplication::processEvents();
        }
        shownUs.push_back(perSample(Clock::now() - t0, kShownPasses));
        pacedUs.push_back(paced(kPacedPasses, true) - paced(kPacedPasses, false));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto fastest = [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    };

    constexpr double kGoalUs = 20.0;
    constexpr double kPassUs = 5000.0;
    std::printf("strip chart, %d x %d px, platform %s, %s, median of %d rounds\n", width, height,
                qPrintable(QGuiApplication::platformName()),
                unpaced ? "every pass repainted" : "repaints paced to the screen's frames",
                kRounds);
    auto line = [&](const char* what, const std::vector<double>& v) {
        const double m = median(v);
        std::printf(
            "  %-14s %7.2f us per sample (fastest %.2f; goal <= %.0f us)  %5.3f %% of a 5 ms pass  "
            "%s\n",
            what, m, fastest(v), kGoalUs, 100.0 * m / kPassUs, m <= kGoalUs ? "OK" : "OVER");
        return m;
    };
    line("plot only:", plotUs);
    const double shown = line("plot + repaint:", shownUs);
    const double atPace = line("5 ms passes:", pacedUs);
    std::printf("  %-14s %7.2f repaints per pass: %.0f us per repaint shown\n", "",
                static_cast<double>(pacedPaints) / std::max(1, pacedPassesDone),
                atPace * 2.0 * pacedPassesDone / std::max(1, pacedPaints));
    return shown <= kGoalUs && atPace <= kGoalUs ? 0 : 1;
}
