#pragma once
// The alarm configuration window: both alarms, the digital alarm indicator and the flash update.

#include "ui/common/ToolWindow.h"

namespace gyro::ui {

class frmAlarms : public ToolWindow {
    Q_OBJECT
  public:
    explicit frmAlarms(const ToolContext& context);

    // Reads the sensor into the window's controls.
    void Form_Load();
};

}  // namespace gyro::ui
