// Opening the operational control window from the main window's menu, and its sample-rate
// write, on the simulated adapter and on the simulated parallel port.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/SimulatedFolder.h"
#include "app/Stack.h"
#include "core/Delay.h"
#include "core/Messages.h"
#include "ui/config/frmOperationalControl.h"
#include "ui/main/RepaintPacer.h"
#include "ui/main/frmForm1.h"

namespace {

struct Figures {
    std::vector<double> openMs;
    std::vector<double> writeMs;
};

gyro::ui::frmOperationalControl* OpenWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* op = qobject_cast<gyro::ui::frmOperationalControl*>(w); op && op->isVisible())
            return op;
    return nullptr;
}

Figures Measure(std::int16_t interfaceType, int runs) {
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
        QApplication::processEvents();
        auto* entry = form.findChild<QAction*>(QStringLiteral("mnuOperation"));
        for (int i = 0; i < runs; ++i) {
            const double start = gyro::MonotonicSeconds();
            entry->trigger();
            gyro::ui::frmOperationalControl* window = OpenWindow();
            // Shown: mapped and exposed by the window system, first paint done.
            while (!window || !window->windowHandle() || !window->windowHandle()->isExposed()) {
                QApplication::processEvents();
                if (!window) window = OpenWindow();
            }
            QApplication::processEvents();
            figures.openMs.push_back((gyro::MonotonicSeconds() - start) * 1000.0);

            window->findChild<QLineEdit*>(QStringLiteral("txtSampleRate"))
                ->setText(QStringLiteral("100"));
            const double writeStart = gyro::MonotonicSeconds();
            window->findChild<QPushButton*>(QStringLiteral("cmdWriteSmpl_prd"))->click();
            figures.writeMs.push_back((gyro::MonotonicSeconds() - writeStart) * 1000.0);
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
    return figures;
}

void Print(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s min %8.2f  median %8.2f  max %8.2f ms  (%zu runs)\n", what, ms.front(),
                ms[ms.size() / 2], ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    gyro::ui::PrepareWindowSystem();  // as the program does
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    const struct {
        std::int16_t type;
        const char* name;
    } interfaces[] = {{2, "usb adapter"}, {1, "parallel port"}};
    for (const auto& i : interfaces) {
        const Figures f = Measure(i.type, runs);
        Print((std::string(i.name) + ": menu entry to window shown").c_str(), f.openMs);
        Print((std::string(i.name) + ": sample-rate Update").c_str(), f.writeMs);
    }
    return 0;
}
