#include "ui/main/ChartScale.h"

#include <array>

#include "core/Rounding.h"

namespace gyro::ui {
namespace {

// One row of a scale button's cycle: the caption before the click and the range after.
struct CycleStep {
    std::string_view before;
    float top;
    float bottom;
};

// Rate: the new caption is the new top; the range is symmetric.
constexpr std::array<CycleStep, 3> kRateCycle{{
    {"400", 100.0f, -100.0f},
    {"100", 25.0f, -25.0f},
    {"25", 5.0f, -5.0f},
}};
constexpr CycleStep kRateRestart{"", kRateTop, kRateBottom};  // after "5" or anything else

constexpr std::array<CycleStep, 2> kTemperatureCycle{{
    {"90", 60.0f, 0.0f},
    {"60", 40.0f, 20.0f},
}};
constexpr CycleStep kTemperatureRestart{"", kTemperatureTop, kTemperatureBottom};

template <std::size_t N>
const CycleStep& NextStep(const std::array<CycleStep, N>& cycle, const CycleStep& restart,
                          std::string_view caption) {
    for (const CycleStep& step : cycle) {
        if (step.before == caption) return step;
    }
    return restart;
}

// A value rounded to `decimals` places, ties to even; -0 shows as 0.
float RoundTo(double value, int decimals) {
    double factor = 1.0;
    for (int i = 0; i < decimals; ++i) factor *= 10.0;
    const double rounded = RoundHalfEven(value * factor) / factor;
    return static_cast<float>(rounded + 0.0);
}

}  // namespace

ScaleLabels ScaleLabelTexts(float hiPk, float loPk, char decimalPoint) {
    const double middle = static_cast<double>(loPk) + (static_cast<double>(hiPk) - loPk) / 2.0;
    return {GeneralNumber(hiPk, decimalPoint),
            GeneralNumber(static_cast<float>(middle), decimalPoint),
            GeneralNumber(loPk, decimalPoint)};
}

ScaleChange ScaleCycle(ChartKind kind, std::string_view caption, char decimalPoint) {
    const CycleStep& step = kind == ChartKind::Rate
                                ? NextStep(kRateCycle, kRateRestart, caption)
                                : NextStep(kTemperatureCycle, kTemperatureRestart, caption);
    return {step.top, step.bottom, GeneralNumber(step.top, decimalPoint),
            ScaleLabelTexts(step.top, step.bottom, decimalPoint)};
}

int ReadoutDecimals(ChartKind kind) {
    return kind == ChartKind::Rate ? 0 : 1;
}

CursorReadout CursorReadoutTexts(ChartKind kind, double x, double y, char decimalPoint) {
    return {GeneralNumber(RoundTo(x, 0), decimalPoint),
            GeneralNumber(RoundTo(y, ReadoutDecimals(kind)), decimalPoint)};
}

}  // namespace gyro::ui
