#pragma once
// Runs gyroeval-cli in-process on a fresh settings folder, with a delay that needs no
// calibration (the simulated board does not depend on the pause lengths).

#include <QString>
#include <QStringList>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "cli/Cli.h"
#include "core/Delay.h"

namespace gyro::cli::testing {

struct CliResult {
    int code = -1;
    std::string out;
    std::string err;

    std::vector<std::string> errLines() const {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Lines of the bus trace that reached the sensor or the port.
    bool busTouched() const {
        for (const std::string& line : errLines())
            if (line.rfind("spi ", 0) == 0 || line.rfind("port ", 0) == 0) return true;
        return false;
    }
};

class CliFolder {
  public:
    std::filesystem::path config() const { return dir_ / "CommPort.cfg"; }
    std::filesystem::path simState() const { return dir_ / "gyroeval-sim.state"; }
    const std::filesystem::path& path() const { return dir_.path(); }

    // `onStack` sees the stack before anything reaches the interface.
    CliResult run(const QStringList& arguments,
                  std::function<void(app::Stack&)> onStack = {}) const {
        std::ostringstream out;
        return run(arguments, out, std::move(onStack));
    }
    CliResult run(const QStringList& arguments, std::ostream& out,
                  std::function<void(app::Stack&)> onStack = {}) const {
        QStringList all{"--config", QString::fromStdString(config().string())};
        all << arguments;
        std::ostringstream err;
        RunSettings settings;
        settings.prepareDelay = [](Delay& delay) { delay.useCalibration(1); };
        settings.onStack = std::move(onStack);
        CliResult result;
        result.code = RunCli(all, out, err, settings);
        if (auto* text = dynamic_cast<std::ostringstream*>(&out)) result.out = text->str();
        result.err = err.str();
        return result;
    }

  private:
    gyro::testing::TempDir dir_;
};

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace gyro::cli::testing
