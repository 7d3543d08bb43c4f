#include "cli/UsbCommands.h"

#include "app/Stack.h"

namespace gyro::cli {

bool IsUsbCommand(const QString&) {
    return false;
}

int RunUsbCommand(const QString&, QStringList, app::Stack&, const CliContext&) {
    return kUnknownCommand;
}

std::string PrepareUsbInterface(app::Stack&) {
    return "No USB adapter found: this build cannot reach USB adapters yet; use --interface "
           "parallel";
}

}  // namespace gyro::cli
