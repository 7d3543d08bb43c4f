#include <QString>
#include <QStringList>
#include <iostream>

#include "cli/Cli.h"

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return gyro::cli::RunCli(arguments, std::cout, std::cerr);
}
