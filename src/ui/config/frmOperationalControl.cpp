#include "ui/config/frmOperationalControl.h"

namespace gyro::ui {

frmOperationalControl::frmOperationalControl(const ToolContext& context) : ToolWindow(context) {
    setObjectName(QStringLiteral("frmOperationalControl"));
    setWindowTitle(QStringLiteral("Operational Control"));
}

void frmOperationalControl::Form_Load() {}

}  // namespace gyro::ui
