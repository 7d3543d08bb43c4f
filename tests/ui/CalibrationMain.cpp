// Runs the calibration and register information window tests in one program.

#include <QApplication>

#include "CalibrationTests.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failures = gyro::ui::testing::RunCalibrationTest(argc, argv);
    failures += gyro::ui::testing::RunManualRegTest(argc, argv);
    return failures;
}
