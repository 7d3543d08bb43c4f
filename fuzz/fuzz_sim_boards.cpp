// The --sim-boards list: any text is either boards at distinct positions or an error.
#include <array>

#include "FuzzInput.h"
#include "sim/SimAdapter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gyro;
    std::string error;
    const auto boards = sim::ParseSimBoards(fuzz::Text(data, size), 0x0547, error);
    fuzz::Check(error.empty() || boards.empty());
    fuzz::Check(error.size() < 400);
    std::array<bool, sim::SimAdapter::kPositions> taken{};
    for (const sim::SimBoardChoice& b : boards) {
        fuzz::Check(b.position >= 0 && b.position < sim::SimAdapter::kPositions);
        fuzz::Check(!taken[static_cast<std::size_t>(b.position)]);
        taken[static_cast<std::size_t>(b.position)] = true;
    }
    return 0;
}
