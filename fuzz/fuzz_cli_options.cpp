// The command line of gyroeval-cli, one argument per input line: parsed and checked,
// never run.
#include <QString>
#include <QStringList>

#include "FuzzInput.h"
#include "cli/CliOptions.h"
#include "cli/Commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gyro;
    QStringList arguments;
    for (const std::string& line : fuzz::Lines(data, size))
        arguments << QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
    const cli::ParseResult parsed = cli::ParseCommandLine(arguments);
    if (parsed.status != cli::ParseResult::Status::Run) return 0;
    fuzz::Check(parsed.options.delayMs >= 0 && parsed.options.delayMs <= 60000);
    fuzz::Check(parsed.options.count >= 0);
    cli::CommandPlan plan;
    if (cli::PlanCommand(parsed.options, RegisterTable{}, plan).empty() &&
        plan.kind == cli::CommandPlan::Kind::Write)
        fuzz::Check(plan.writeValue >= 0 && plan.writeValue <= 0xFFFF);
    return 0;
}
