#include "ui/main/RepaintPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>
#include <QtGlobal>
#include <algorithm>

namespace gyro::ui {

void PrepareWindowSystem() {
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

RepaintPacer::RepaintPacer(QWidget* window) : QObject(window), window_(window) {
    window_->installEventFilter(this);
}

int RepaintPacer::frameIntervalMs() const {
    // Screens that report no rate, or an odd one, are taken as 60 Hz.
    double hz = window_->screen() ? window_->screen()->refreshRate() : 0.0;
    if (!(hz >= 30.0 && hz <= 500.0)) hz = 60.0;
    return std::max(1, static_cast<int>(1000.0 / hz));
}

bool RepaintPacer::eventFilter(QObject* watched, QEvent* event) {
    // The repaint manager asks for one update request at a time and collects every
    // further change in its dirty region until that request is served.
    if (watched != window_ || event->type() != QEvent::UpdateRequest || releasing_) return false;
    const int interval = frameIntervalMs();
    if (!sinceRepaint_.isValid() || sinceRepaint_.elapsed() >= interval) {
        sinceRepaint_.start();
        return false;
    }
    if (timer_ == 0)
        timer_ = startTimer(std::max(0, interval - static_cast<int>(sinceRepaint_.elapsed())),
                            Qt::PreciseTimer);
    return true;
}

void RepaintPacer::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_) {
        QObject::timerEvent(event);
        return;
    }
    killTimer(timer_);
    timer_ = 0;
    sinceRepaint_.start();
    QEvent request(QEvent::UpdateRequest);
    releasing_ = true;
    QCoreApplication::sendEvent(window_, &request);
    releasing_ = false;
}

}  // namespace gyro::ui
