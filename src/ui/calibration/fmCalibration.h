#pragma once
// The calibration window: bias averaging, automatic null, factory restore, manual offset and the
// flash update.

#include "ui/common/ToolWindow.h"

namespace gyro::ui {

class fmCalibration : public ToolWindow {
    Q_OBJECT
  public:
    explicit fmCalibration(const ToolContext& context);

    // Reads the sensor into the window's controls.
    void Form_Load();
};

}  // namespace gyro::ui
