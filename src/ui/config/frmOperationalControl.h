#pragma once
// The operational control window: sample rate, range, bandwidth and filter, digital I/O, data
// ready, the auxiliary DAC and the flash update.

#include "ui/common/ToolWindow.h"

namespace gyro::ui {

class frmOperationalControl : public ToolWindow {
    Q_OBJECT
  public:
    explicit frmOperationalControl(const ToolContext& context);

    // Reads the sensor into the window's controls.
    void Form_Load();
};

}  // namespace gyro::ui
