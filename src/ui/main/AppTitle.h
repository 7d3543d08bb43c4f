#pragma once
// The program's title: the loading window's caption, the main window's caption after
// "Veltrix - ", and the title of message boxes given none.

namespace gyro::ui {

inline constexpr const char* kAppTitle = "Gyro Evaluation";
inline constexpr const char* kMainCaptionPrefix = "Veltrix - ";
inline constexpr const char* kSimulatedSuffix = " (simulated sensor)";

}  // namespace gyro::ui
