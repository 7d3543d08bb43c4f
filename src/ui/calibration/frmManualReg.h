#pragma once
// The register information window: every register listed, and any one read or written by hand.

#include "ui/common/ToolWindow.h"

namespace gyro::ui {

class frmManualReg : public ToolWindow {
    Q_OBJECT
  public:
    explicit frmManualReg(const ToolContext& context);

    // Reads the sensor into the window's controls.
    void Form_Load();
};

}  // namespace gyro::ui
