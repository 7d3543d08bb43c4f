#include "ui/datalog/frmDatalog.h"

namespace gyro::ui {

frmDatalog::frmDatalog(const ToolContext& context) : ToolWindow(context) {
    setObjectName(QStringLiteral("frmDatalog"));
    setWindowTitle(QStringLiteral("Datalog Control"));
}

void frmDatalog::Form_Load() {}

}  // namespace gyro::ui
