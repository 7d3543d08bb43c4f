#pragma once
// The noise analysis window: Allan deviation of the rate output, recorded live or read from a file,
// with the gyro's noise coefficients.

#include "ui/common/ToolWindow.h"

namespace gyro::ui {

class frmNoiseAnalysis : public ToolWindow {
    Q_OBJECT
  public:
    explicit frmNoiseAnalysis(const ToolContext& context);

    // Reads the sensor into the window's controls.
    void Form_Load();
};

}  // namespace gyro::ui
