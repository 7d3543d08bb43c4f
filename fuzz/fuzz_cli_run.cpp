// A whole gyroeval-cli run on the simulated board (parallel port or USB adapter), one
// argument per input line. Runs that could touch real hardware or files outside the
// harness's own folder, or run for long, are skipped before they start.
#include <unistd.h>

#include <QString>
#include <QStringList>
#include <filesystem>
#include <sstream>

#include "FuzzInput.h"
#include "cli/Cli.h"
#include "cli/CliOptions.h"
#include "core/Delay.h"

namespace {

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "gyroeval-fuzz-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(pattern.data()));
    }();
    return folder;
}

// Only the simulator, only this folder, only short runs.
bool Harmless(const gyro::cli::CliOptions& o) {
    if (!o.stack.simulate || !o.stack.simStateFile.empty()) return false;
    if (o.stack.configFile != gyro::kPortConfigFile) return false;
    if (o.command == QLatin1String("monitor") && (o.count == 0 || o.count > 3 || o.delayMs > 2))
        return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gyro;
    QStringList arguments;
    for (const std::string& line : fuzz::Lines(data, size, 16))
        arguments << QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
    const cli::ParseResult parsed = cli::ParseCommandLine(arguments);
    if (parsed.status == cli::ParseResult::Status::Run && !Harmless(parsed.options)) return 0;

    const std::filesystem::path config = Folder() / "CommPort.cfg";
    std::error_code ec;
    std::filesystem::remove(Folder() / "gyroeval-sim.state", ec);  // every run starts alike
    QStringList all{"--config", QString::fromStdString(config.string())};
    all << arguments;
    std::ostringstream out, err;
    cli::RunSettings settings;
    settings.prepareDelay = [](Delay& delay) { delay.useCalibration(1); };
    const int code = cli::RunCli(all, out, err, settings);
    fuzz::Check(code == cli::kExitOk || code == cli::kExitFailure || code == cli::kExitUsage);
    // A command line refused by the parser reaches nothing: no board is even powered.
    if (parsed.status == cli::ParseResult::Status::Error) {
        fuzz::Check(code == cli::kExitUsage);
        fuzz::Check(!std::filesystem::exists(Folder() / "gyroeval-sim.state"));
    }
    return 0;
}
