#pragma once
// A main window on the simulated sensor, in a temporary working folder whose CommPort.cfg
// names the interface. Every SPI frame is kept in `spi` (the bus trace's lines).

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/Stack.h"
#include "core/Messages.h"
#include "core/PortConfig.h"
#include "sim/SimSensor.h"
#include "ui/main/frmForm1.h"

namespace gyro::ui::testing {

struct MainFixture {
    explicit MainFixture(std::int16_t interfaceType, bool load = true, std::int16_t product = 24715,
                         std::string simBoards = {},
                         const std::function<void(app::Options&)>& adjust = {}) {
        oldDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
        SavePortConfig(PortConfig{interfaceType, 888, 0, product});
        app::Options options;
        options.simulate = true;
        options.simStateFile = (dir.path() + "/sim.state").toStdString();
        options.seed = 7;
        options.simBoards = simBoards;
        if (adjust) adjust(options);
        stack = std::make_unique<app::Stack>(options, messages);
        stack->delay.useCalibration(1);
        stack->trace.enable(Trace::Spi);
        stack->trace.setSink([this](const std::string& line) { spi.push_back(line); });
        // A freshly powered board has its first samples after one sample period.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        form = std::make_unique<frmForm1>(*stack);
        if (load) form->Form_Load();
    }
    ~MainFixture() {
        form.reset();
        stack.reset();
        QDir::setCurrent(oldDir);
    }

    template <typename W>
    W* find(const char* name) const {
        return form->findChild<W*>(QString::fromUtf8(name));
    }
    sim::SimSensor& sensor() const { return *stack->sensor(); }

    // The SPI write frames traced since the last clear, e.g. "B501".
    std::vector<std::string> writes() const {
        std::vector<std::string> frames;
        for (const std::string& line : spi)
            if (line.rfind("spi write ", 0) == 0) frames.push_back(line.substr(10));
        return frames;
    }
    bool wrote(const std::string& first, const std::string& second) const {
        const std::vector<std::string> w = writes();
        for (std::size_t i = 0; i + 1 < w.size(); ++i)
            if (w[i] == first && w[i + 1] == second) return true;
        return false;
    }
    // Slows the simulated sensor's sampling (7.75 s per sample), so poked outputs stay.
    void holdOutputs() const { sensor().poke(sim::addr::Smpl_Prd, 0x00FF); }

    QTemporaryDir dir;
    QString oldDir;
    MessageRecorder messages;
    std::unique_ptr<app::Stack> stack;
    std::unique_ptr<frmForm1> form;
    std::vector<std::string> spi;
};

}  // namespace gyro::ui::testing
