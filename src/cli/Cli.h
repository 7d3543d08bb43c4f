#pragma once
// gyroeval-cli as a function: parses the arguments, checks the command, builds the stack,
// gains access to the interface and runs the command. Returns the exit code.

#include <QStringList>
#include <functional>
#include <ostream>

namespace gyro {
class Delay;
}
namespace gyro::app {
class Stack;
}

namespace gyro::cli {

struct RunSettings {
    // Readies the busy-wait before the first register access (tests replace the pauses);
    // empty: the first pause readies it.
    std::function<void(Delay&)> prepareDelay;
    // Called once the stack is built, before anything reaches the interface (tests use it
    // to break the simulated hardware).
    std::function<void(app::Stack&)> onStack;
};

// `arguments` excludes the program name.
int RunCli(const QStringList& arguments, std::ostream& out, std::ostream& err,
           const RunSettings& settings = {});

}  // namespace gyro::cli
