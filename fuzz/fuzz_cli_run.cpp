// A whole gyroeval-cli run on the simulated board (parallel port or USB adapter), one
// argument per input line. A line "#fault KIND N" (KIND short, timeout, stall or unplug)
// breaks the simulated adapter at its N-th word transfer. Runs that could touch real
// hardware or files outside the harness's own folder, or run for long, are skipped.
#include <unistd.h>

#include <QString>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "FuzzInput.h"
#include "app/Stack.h"
#include "cli/Cli.h"
#include "cli/CliOptions.h"
#include "core/Delay.h"
#include "sim/SimAdapter.h"

namespace {

// The harness's own folder for the settings and the board's state, removed at exit.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "gyroeval-fuzz-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

const std::filesystem::path& Folder() {
    static const ScratchFolder folder;
    return folder.path();
}

// Only the simulator, only this folder, only short runs.
bool Harmless(const gyro::cli::CliOptions& o) {
    if (!o.stack.simulate || !o.stack.simStateFile.empty()) return false;
    if (o.stack.configFile != gyro::kPortConfigFile) return false;
    if (o.command == QLatin1String("monitor") && (o.count == 0 || o.count > 3 || o.delayMs > 2))
        return false;
    return true;
}

struct FaultChoice {
    std::string kind;
    int transfer = 0;
};

// Breaks board 0 once the chosen word transfer has sent its command.
void Arm(gyro::app::Stack& stack, const FaultChoice& fault) {
    using namespace gyro;
    sim::SimAdapter* adapter = stack.simAdapter();
    sim::SimBoard* board = adapter ? adapter->board(0) : nullptr;
    if (board == nullptr || fault.kind.empty()) return;
    auto seen = std::make_shared<int>(0);
    stack.trace.enable(stack.trace.enabled() | Trace::Usb);
    stack.trace.setSink([board, seen, fault](const std::string& line) {
        if (line.rfind("usb out 0 0D", 0) != 0 || ++*seen != fault.transfer) return;
        using Kind = sim::TransferFault::Kind;
        if (fault.kind == "short") board->faults.bulkRead = {Kind::Short, board->bulkReads};
        if (fault.kind == "timeout") board->faults.bulkRead = {Kind::Timeout, board->bulkReads};
        if (fault.kind == "stall") board->faults.bulkWrite = {Kind::Fail, board->bulkWrites};
        if (fault.kind == "unplug") board->faults.unplugged = true;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gyro;
    QStringList arguments;
    FaultChoice fault;
    for (const std::string& line : fuzz::Lines(data, size, 16)) {
        if (line.rfind("#fault ", 0) == 0) {
            const auto space = line.find(' ', 7);
            fault.kind = line.substr(7, space == std::string::npos ? space : space - 7);
            if (space != std::string::npos) fault.transfer = std::atoi(line.c_str() + space + 1);
            continue;
        }
        arguments << QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
    }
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
    settings.onStack = [&fault](app::Stack& stack) { Arm(stack, fault); };
    const int code = cli::RunCli(all, out, err, settings);
    fuzz::Check(code == cli::kExitOk || code == cli::kExitFailure || code == cli::kExitUsage);
    // A command line refused by the parser reaches nothing: no board is even powered.
    if (parsed.status == cli::ParseResult::Status::Error) {
        fuzz::Check(code == cli::kExitUsage);
        fuzz::Check(!std::filesystem::exists(Folder() / "gyroeval-sim.state"));
    }
    return 0;
}
