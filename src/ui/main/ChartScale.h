#pragma once
// The arithmetic of the two strip charts that needs no widget: the texts of the three
// scale labels beside a chart, the scale button's cycle of ranges, and the texts of the
// cursor readouts. Pure functions, so the main window and the tests share them.

#include <string>
#include <string_view>

#include "core/NumberText.h"

namespace gyro::ui {

// Which of the main window's two charts.
enum class ChartKind {
    Rate,         // pic1: Gyro_Out in deg / sec, black trace, readout value to 0 decimals
    Temperature,  // pic2: Temp_Out in C, green trace, readout value to 1 decimal
};

// Start ranges, also restored by setDevice.
inline constexpr float kRateTop = 400.0f;
inline constexpr float kRateBottom = -400.0f;
inline constexpr float kTemperatureTop = 90.0f;
inline constexpr float kTemperatureBottom = -45.0f;

// Scale button captions when the main window loads.
inline constexpr std::string_view kRateStartCaption = "400";
inline constexpr std::string_view kTemperatureStartCaption = "90";

// Texts of the top, middle and bottom scale labels (lblpFS, lblmidS, lblnFS).
struct ScaleLabels {
    std::string top;
    std::string middle;
    std::string bottom;
    friend bool operator==(const ScaleLabels&, const ScaleLabels&) = default;
};

// top := hiPk, middle := loPk + (hiPk - loPk) / 2, bottom := loPk, each in general
// number format with the given decimal separator.
ScaleLabels ScaleLabelTexts(float hiPk, float loPk, char decimalPoint);
inline ScaleLabels ScaleLabelTexts(float hiPk, float loPk) {
    return ScaleLabelTexts(hiPk, loPk, LocaleDecimalPoint());
}

// What one click of a chart's scale button changes.
struct ScaleChange {
    float top = 0.0f;
    float bottom = 0.0f;
    std::string caption;  // the button's new caption
    ScaleLabels labels;
};

// The next range after the button showing `caption` is clicked. A caption not in the
// chart's cycle (the design caption "Scale", say) starts the cycle again at the widest
// range: rate "400" -> "100" -> "25" -> "5" -> "400"; temperature "90" -> "60" -> "40" -> "90".
ScaleChange ScaleCycle(ChartKind kind, std::string_view caption, char decimalPoint);
inline ScaleChange ScaleCycle(ChartKind kind, std::string_view caption) {
    return ScaleCycle(kind, caption, LocaleDecimalPoint());
}

// Texts of the cursor readouts (lblCurSam, lblCurVal) for a pointer at (x, y) in chart
// coordinates: x to 0 decimals, y to 0 (rate) or 1 (temperature) decimals, ties to even,
// in general number format.
struct CursorReadout {
    std::string sample;
    std::string value;
    friend bool operator==(const CursorReadout&, const CursorReadout&) = default;
};
int ReadoutDecimals(ChartKind kind);
CursorReadout CursorReadoutTexts(ChartKind kind, double x, double y, char decimalPoint);
inline CursorReadout CursorReadoutTexts(ChartKind kind, double x, double y) {
    return CursorReadoutTexts(kind, x, y, LocaleDecimalPoint());
}

}  // namespace gyro::ui
