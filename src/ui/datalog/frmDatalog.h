#pragma once
// The datalog window: what to log, how many samples and files, and the logging run.

#include "ui/common/ToolWindow.h"

namespace gyro::ui {

class frmDatalog : public ToolWindow {
    Q_OBJECT
  public:
    explicit frmDatalog(const ToolContext& context);

    // Reads the sensor into the window's controls.
    void Form_Load();
};

}  // namespace gyro::ui
