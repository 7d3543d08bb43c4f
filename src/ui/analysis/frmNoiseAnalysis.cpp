#include "ui/analysis/frmNoiseAnalysis.h"

namespace gyro::ui {

frmNoiseAnalysis::frmNoiseAnalysis(const ToolContext& context) : ToolWindow(context) {
    setObjectName(QStringLiteral("frmNoiseAnalysis"));
    setWindowTitle(QStringLiteral("Noise Analysis"));
}

void frmNoiseAnalysis::Form_Load() {}

}  // namespace gyro::ui
