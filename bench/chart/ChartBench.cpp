// Cost of one strip-chart sample: StripChart::plot on a chart of the size it has in the
// main window, fed with a sine that crosses the range, for both charts as one monitor
// pass does. Prints the figure beside its goal (20 us per sample, under 0.4 % of the
// default 5 ms monitor pass).

#include <QApplication>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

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
    rateChart->setFixedSize(700, 180);
    temperatureChart->setFixedSize(700, 180);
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
    constexpr int kPasses = 100000;
    constexpr int kPaintEvery = 1;  // one event-processing round per pass, as the monitor does
    for (int i = 0; i < kWarmup; ++i) pass(i);
    QApplication::processEvents();

    using Clock = std::chrono::steady_clock;
    // Plot alone, then plot with the repaints the monitor's event processing triggers.
    const auto t0 = Clock::now();
    for (int i = 0; i < kPasses; ++i) pass(i);
    const auto t1 = Clock::now();
    QApplication::processEvents();
    const auto t2 = Clock::now();
    for (int i = 0; i < kPasses / 10; ++i) {
        pass(i);
        if (i % kPaintEvery == 0) QApplication::processEvents();
    }
    const auto t3 = Clock::now();

    const double plotUs =
        std::chrono::duration<double, std::micro>(t1 - t0).count() / (2.0 * kPasses);
    const double shownUs =
        std::chrono::duration<double, std::micro>(t3 - t2).count() / (2.0 * (kPasses / 10));
    constexpr double kGoalUs = 20.0;
    constexpr double kPassUs = 5000.0;
    std::printf("strip chart, 700 x 180 px, %d samples per chart\n", kPasses);
    std::printf(
        "  plot only:           %7.2f us per sample (goal <= %.0f us)  %5.3f %% of a 5 ms pass  "
        "%s\n",
        plotUs, kGoalUs, 100.0 * plotUs / kPassUs, plotUs <= kGoalUs ? "OK" : "OVER");
    std::printf(
        "  plot + repaint:      %7.2f us per sample (goal <= %.0f us)  %5.3f %% of a 5 ms pass  "
        "%s\n",
        shownUs, kGoalUs, 100.0 * shownUs / kPassUs, shownUs <= kGoalUs ? "OK" : "OVER");
    return shownUs <= kGoalUs ? 0 : 1;
}
