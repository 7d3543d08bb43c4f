#pragma once
// A benchmark's working folder: a temporary folder, current while the object lives, whose
// CommPort.cfg names the interface, and the options of a simulated stack kept in it.

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>

#include "app/Stack.h"
#include "core/PortConfig.h"

namespace gyro::bench {

struct SimulatedFolder {
    explicit SimulatedFolder(std::int16_t interfaceType) : oldDir(QDir::currentPath()) {
        QDir::setCurrent(dir.path());
        SavePortConfig(PortConfig{interfaceType, 888, 0, 24715});
        options.simulate = true;
        options.simStateFile = (dir.path() + "/sim.state").toStdString();
    }
    ~SimulatedFolder() { QDir::setCurrent(oldDir); }
    SimulatedFolder(const SimulatedFolder&) = delete;
    SimulatedFolder& operator=(const SimulatedFolder&) = delete;

    QTemporaryDir dir;
    QString oldDir;
    app::Options options;
};

}  // namespace gyro::bench
