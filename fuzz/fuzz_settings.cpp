// The settings file reader on any text: never fails, and what it reads writes and reads
// back the same.
#include "FuzzInput.h"
#include "core/PortConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gyro;
    PortConfig config;
    ApplyPortConfigText(config, fuzz::Text(data, size));
    PortConfig again;
    ApplyPortConfigText(again, PortConfigText(config));
    fuzz::Check(again.InterfaceType == config.InterfaceType &&
                again.PortAddress == config.PortAddress &&
                again.FactoryMode == config.FactoryMode &&
                again.ProductModel == config.ProductModel);
    return 0;
}
