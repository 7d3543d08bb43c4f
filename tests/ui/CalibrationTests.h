#pragma once
// The calibration and register information window tests: shared helpers, and one runner per
// test class (CalibrationMain.cpp runs them all).

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "MainFixture.h"
#include "core/Delay.h"

namespace gyro::ui::testing {

int RunCalibrationTest(int argc, char** argv);
int RunManualRegTest(int argc, char** argv);

// Chooses a main-window menu entry and returns the tool window it opened.
template <typename W>
W* OpenFromMenu(MainFixture& f, const char* entry) {
    f.form->findChild<QAction*>(QString::fromLatin1(entry))->trigger();
    return f.form->findChild<W*>();
}

// A tool window's controls by name: the text of a box or label, a click on a button.
template <typename Window>
struct WindowControls {
    template <typename W>
    W* find(const char* name) const {
        return window->template findChild<W*>(QString::fromLatin1(name));
    }
    QString text(const char* name) const {
        if (auto* box = find<QLineEdit>(name)) return box->text();
        return find<QLabel>(name)->text();
    }
    void click(const char* name) const { find<QPushButton>(name)->click(); }

    Window* window = nullptr;
};

// The mean of Gyro_Out over a stretch of time (many sensor samples), read as the windows do.
inline double MeanGyroOut(app::Stack& stack, double seconds) {
    double sum = 0.0;
    int n = 0;
    const double start = MonotonicSeconds();
    while (MonotonicSeconds() - start < seconds) {
        stack.regs().ReadReg(reg::Gyro_Out);
        sum += stack.results.RegScaled;
        ++n;
    }
    return sum / n;
}

// Runs `action` once from the event processing of a running loop, as soon as `ready` holds.
inline void WhenReady(QObject* owner, std::function<bool()> ready, std::function<void()> action) {
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, owner, [=] {
        if (!ready()) return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start(0);
}

}  // namespace gyro::ui::testing
