// Cost of one strip-chart sample: StripChart::plot on a chart of the size it has in the
// main window, fed with a sine that crosses the range, for both charts as one monitor
// pass does. Prints the figure beside its goal (20 us per sample, under 0.4 % of the
// default 5 ms monitor pass).

#include <QApplication>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "ui/main/StripChart.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Both charts in one window, as in the main window's "Data Plot" group.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* rateChart = new gyro::ui::StripChart(gyro::ui::ChartKind::Rate);
    auto* temperatureChart = new gyro::ui::StripChart(gyro::ui::ChartKind::Temperature);
    layout->addWidget(rateChart);
    layout->addWidget(temperatureChart);
    // Chart size in pixels: the arguments "width height", else 700 x 180.
    const int width = argc > 2 ? std::atoi(argv[1]) : 700;
    const int height = argc > 2 ? std::atoi(argv[2]) : 180;
    rateChart->setFixedSize(width, height);
    temperatureChart->setFixedSize(width, height);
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
    int i = 0;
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
    std::printf("strip chart, %d x %d px, median of %d rounds\n", width, height, kRounds);
    auto line = [&](const char* what, const std::vector<double>& v) {
        const double m = median(v);
        std::printf(
            "  %-16s %7.2f us per sample (fastest %.2f; goal <= %.0f us)  %5.3f %% of a 5 ms pass  "
            "%s\n",
            what, m, fastest(v), kGoalUs, 100.0 * m / kPassUs, m <= kGoalUs ? "OK" : "OVER");
        return m;
    };
    line("plot only:", plotUs);
    const double shown = line("plot + repaint:", shownUs);
    return shown <= kGoalUs ? 0 : 1;
}
