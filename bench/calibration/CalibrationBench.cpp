// The calibration window's averaging run against raw Gyro_Out reads, on the simulated USB
// adapter and on the simulated parallel port: samples per second of each (min, median and
// max of repeated runs) and the window's own cost per sample (display updates and event
// processing) as a share of a raw read.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/SimulatedFolder.h"
#include "app/Stack.h"
#include "core/Delay.h"
#include "core/Messages.h"
#include "ui/calibration/fmCalibration.h"
#include "ui/main/RepaintPacer.h"
#include "ui/main/frmForm1.h"

namespace {

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread Of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

struct Figures {
    Spread window;    // averaging samples per second
    Spread raw;       // ReadReg(Gyro_Out) per second
    Spread costUs;    // the window's time per sample beyond a raw read, microseconds
    Spread costRead;  // the same as a share of a raw read
};

Figures Measure(std::int16_t interfaceType, double seconds, int runs) {
    const gyro::bench::SimulatedFolder folder(interfaceType);
    gyro::MessageRecorder messages;
    const gyro::app::Options& options = folder.options;
    Figures figures;
    {
        gyro::app::Stack stack(options, messages);
        stack.delay.CalibrateDelay();
        gyro::ui::frmForm1 form(stack);
        form.Form_Load();
        form.show();
        form.findChild<QAction*>(QStringLiteral("MnuCal"))->trigger();
        auto* window = form.findChild<gyro::ui::fmCalibration*>();
        auto* time = window->findChild<QLineEdit*>(QStringLiteral("txtSec"));
        auto* run = window->findChild<QPushButton*>(QStringLiteral("cmdAvgCalc"));
        QApplication::processEvents();

        std::vector<double> windowRates, rawRates, costs, shares;
        for (int i = 0; i < runs; ++i) {
            time->setText(QString::number(seconds));
            const double start = gyro::MonotonicSeconds();
            run->click();
            const double took = gyro::MonotonicSeconds() - start;
            windowRates.push_back(static_cast<double>(window->sampleCount()) / took);

            std::uint64_t reads = 0;
            const double rawStart = gyro::MonotonicSeconds();
            double now = rawStart;
            for (; now - rawStart < seconds; now = gyro::MonotonicSeconds()) {
                stack.regs().ReadReg(gyro::reg::Gyro_Out);
                ++reads;
            }
            rawRates.push_back(static_cast<double>(reads) / (now - rawStart));
            // Each averaging run is paired with the raw run right after it, so the machine's
            // load changes as little as possible between the two.
            const double perSample = 1.0 / windowRates.back();
            const double perRead = 1.0 / rawRates.back();
            costs.push_back((perSample - perRead) * 1e6);
            shares.push_back((perSample - perRead) / perRead * 100.0);
        }
        figures = {Of(windowRates), Of(rawRates), Of(costs), Of(shares)};
        window->close();
        QApplication::processEvents();
    }
    return figures;
}

void Print(const char* name, const Figures& f) {
    std::printf("%s\n", name);
    std::printf("  averaging run, samples/s   min %9.0f  median %9.0f  max %9.0f\n", f.window.min,
                f.window.median, f.window.max);
    std::printf("  raw ReadReg(Gyro_Out)/s    min %9.0f  median %9.0f  max %9.0f\n", f.raw.min,
                f.raw.median, f.raw.max);
    std::printf("  window's cost per sample, us  min %9.2f  median %9.2f  max %9.2f\n",
                f.costUs.min, f.costUs.median, f.costUs.max);
    std::printf("  ... as %% of a raw read      min %9.1f  median %9.1f  max %9.1f\n",
                f.costRead.min, f.costRead.median, f.costRead.max);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gyro::ui::PrepareWindowSystem();  // as the program does
    QApplication application(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::printf("platform %s, %d runs of %.1f s each\n",
                qPrintable(QGuiApplication::platformName()), runs, seconds);
    Print("simulated USB adapter", Measure(2, seconds, runs));
    Print("simulated parallel port", Measure(1, seconds, runs));
    return 0;
}
