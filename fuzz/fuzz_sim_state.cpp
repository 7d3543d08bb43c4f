// The simulator's state file: what loads must run (frames over a stretch of time) and
// save to a text that loads again.
#include "FuzzInput.h"
#include "sim/SimClock.h"
#include "sim/SimSensor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gyro;
    sim::VirtualClock clock(1000.0);
    sim::SimSensor sensor(clock);
    if (!sensor.loadState(fuzz::Text(data, size))) return 0;
    const std::string saved = sensor.saveState();
    sim::SimSensor again(clock);
    fuzz::Check(again.loadState(saved));
    // Reads of every output, then a long gap the sampling must catch up on.
    for (int step = 0; step < 8; ++step) {
        for (int address : {2, 4, 10, 12, 14, 60})
            sensor.transfer(static_cast<std::uint16_t>(address << 8));
        clock.advance(step < 7 ? 0.01 : 3600.0);
    }
    sensor.transfer(0x0400);
    return 0;
}
