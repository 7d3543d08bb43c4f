#include <QString>
#include <QStringList>
#include <csignal>
#include <iostream>

#include "cli/Cli.h"

int main(int argc, char** argv) {
    // A reader that goes away (gyroeval-cli ... | head) must not end the program in the
    // middle of a register operation: the write fails instead, and the run ends normally.
    std::signal(SIGPIPE, SIG_IGN);
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return gyro::cli::RunCli(arguments, std::cout, std::cerr);
}
