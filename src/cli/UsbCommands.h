#pragma once
// The commands the USB adapter brings (devices, spi, adapter) and the adapter's set-up
// before register access over USB.

#include <QString>
#include <QStringList>
#include <ostream>
#include <string>

namespace gyro::app {
class Stack;
}

namespace gyro::cli {

struct CliContext {
    std::ostream& out;
    std::ostream& err;
    bool json = false;
};

// RunUsbCommand's answer for a command that is not one of the adapter's.
inline constexpr int kUnknownCommand = -1;

// True for the adapter's own commands.
bool IsUsbCommand(const QString& command);
// Runs one of the adapter's commands and returns the exit code, or kUnknownCommand.
int RunUsbCommand(const QString& command, QStringList args, app::Stack& stack,
                  const CliContext& context);
// Finds and selects the adapter before register access over USB. Returns an empty text
// when the adapter is ready, otherwise what is missing and how to get access.
std::string PrepareUsbInterface(app::Stack& stack);

}  // namespace gyro::cli
