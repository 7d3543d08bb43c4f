#include "ui/calibration/fmCalibration.h"

namespace gyro::ui {

fmCalibration::fmCalibration(const ToolContext& context) : ToolWindow(context) {
    setObjectName(QStringLiteral("fmCalibration"));
    setWindowTitle(QStringLiteral("Calibration"));
}

void fmCalibration::Form_Load() {}

}  // namespace gyro::ui
