#include "ui/calibration/frmManualReg.h"

namespace gyro::ui {

frmManualReg::frmManualReg(const ToolContext& context) : ToolWindow(context) {
    setObjectName(QStringLiteral("frmManualReg"));
    setWindowTitle(QStringLiteral("Register Information"));
}

void frmManualReg::Form_Load() {}

}  // namespace gyro::ui
