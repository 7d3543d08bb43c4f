// Shows both adapter dialogs over the simulated boards (an Osprey at Ezusb-0, a Tanager at
// Ezusb-2) and saves a picture of each: usb_dialog_shots OUTDIR [HOLD_MS]. With HOLD_MS
// each dialog also stays on screen that long, for a capture of the whole screen.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <cstdio>

#include "UsbBench.h"
#include "ui/interface/frmUSBdebug.h"
#include "ui/interface/frmUSBselect.h"

namespace {

void Hold(int ms) {
    QElapsedTimer t;
    t.start();
    do {
        QApplication::processEvents();
        QThread::msleep(10);
    } while (t.elapsed() < ms);
}

bool Save(QWidget& w, const QString& path) {
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "saved" : "could not save", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: usb_dialog_shots OUTDIR [HOLD_MS]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const int hold = argc > 2 ? std::atoi(argv[2]) : 0;

    gyro::testing::UsbBench bench;
    bench.board(0, gyro::sim::OspreyBoard());
    bench.board(2, gyro::sim::TanagerBoard());

    QWidget main;
    main.setWindowTitle(QStringLiteral("main window"));
    main.resize(900, 650);
    main.move(0, 0);
    main.show();

    gyro::ui::frmUSBselect select(bench.context(), &main);
    select.show();
    Hold(std::max(hold, 200));
    bool ok = Save(select, out.filePath(QStringLiteral("usb-select.png")));
    select.hide();

    auto& setup = select.setupDialog();
    setup.show();
    using gyro::testing::Child;
    Child<QLineEdit>(&setup, QStringLiteral("txtNumWords")).setText(QStringLiteral("2"));
    Child<QLineEdit>(&setup, QStringLiteral("txtWriteSpi_1")).setText(QStringLiteral("9512"));
    Child<QLineEdit>(&setup, QStringLiteral("txtWriteSpi_2")).setText(QStringLiteral("9434"));
    Child<QPushButton>(&setup, QStringLiteral("cmdWriteSpi")).click();
    Hold(std::max(hold, 200));
    ok = Save(setup, out.filePath(QStringLiteral("usb-debug.png"))) && ok;
    return ok ? 0 : 1;
}
