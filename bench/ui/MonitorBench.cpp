// Output monitor passes per second with loop delay 0, on the simulated adapter and on the
// simulated parallel port.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Stack.h"
#include "core/Delay.h"
#include "core/Messages.h"
#include "core/PortConfig.h"
#include "ui/main/frmForm1.h"

namespace {

double PassesPerSecond(std::int16_t interfaceType, double seconds) {
    QTemporaryDir dir;
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    gyro::SavePortConfig(gyro::PortConfig{interfaceType, 888, 0, 24715});
    gyro::MessageRecorder messages;
    gyro::app::Options options;
    options.simulate = true;
    options.simStateFile = (dir.path() + "/sim.state").toStdString();
    double rate = 0.0;
    {
        gyro::app::Stack stack(options, messages);
        stack.delay.CalibrateDelay();
        gyro::ui::frmForm1 form(stack);
        form.Form_Load();
        form.findChild<QLineEdit*>(QStringLiteral("txtLoopDelay"))->setText(QStringLiteral("0"));
        form.findChild<QCheckBox*>(QStringLiteral("ckLoop"))->setChecked(true);
        auto* read = form.findChild<QPushButton*>(QStringLiteral("cmdReadData"));

        std::uint64_t firstPass = 0;
        double start = 0.0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, &form, [&] {
            const double now = gyro::MonotonicSeconds();
            if (start == 0.0) {  // measure from the first pass of the run on
                start = now;
                firstPass = form.passCount();
            } else if (now - start >= seconds) {
                timer.stop();
                rate = static_cast<double>(form.passCount() - firstPass) / (now - start);
                read->click();  // STOP
            }
        });
        timer.start(0);
        read->click();
    }
    QDir::setCurrent(oldDir);
    return rate;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const double usb = PassesPerSecond(2, seconds);
    const double parallel = PassesPerSecond(1, seconds);
    std::printf("monitor passes per second, loop delay 0, simulated USB adapter:   %8.0f\n", usb);
    std::printf("monitor passes per second, loop delay 0, simulated parallel port: %8.0f\n",
                parallel);
    return 0;
}
