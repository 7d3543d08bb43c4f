#include "ui/config/frmAlarms.h"

namespace gyro::ui {

frmAlarms::frmAlarms(const ToolContext& context) : ToolWindow(context) {
    setObjectName(QStringLiteral("frmAlarms"));
    setWindowTitle(QStringLiteral("ALARM CONFIGURATION AND CONTROL"));
}

void frmAlarms::Form_Load() {}

}  // namespace gyro::ui
