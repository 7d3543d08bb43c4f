#include "backends/SystemPortIo.h"

#include <unistd.h>

namespace gyro::backends {

namespace {
constexpr std::uint8_t kEmptyBus = 0xFF;
}

SystemPortIo::SystemPortIo(PpdevPaths paths, RawIoSystem raw)
    : ppdev_(std::move(paths)),
      raw_(raw),
      runningAsRoot_((raw.effectiveUser ? raw.effectiveUser() : ::geteuid()) == 0) {}

std::string SystemPortIo::claim(std::uint16_t base) {
    active_ = nullptr;
    const std::string ppdevError = ppdev_.claim(base);
    if (ppdevError.empty()) {
        active_ = &ppdev_;
        return {};
    }
    const auto failure = ppdev_.lastFailure();
    const bool noDevice =
        failure == PpdevPortIo::Failure::NoPort || failure == PpdevPortIo::Failure::NoDevice;
    if (!noDevice || !runningAsRoot_ || !RawPortIo::Supported()) return ppdevError;
    const std::string rawError = raw_.claim(base);
    if (rawError.empty()) {
        active_ = &raw_;
        return {};
    }
    return ppdevError + "\n" + rawError;
}

void SystemPortIo::vbOut(std::uint16_t port, std::uint8_t value) {
    if (!active_) unclaimedAccess_ = "the parallel port is not claimed";
    if (active_) active_->vbOut(port, value);
}

std::string SystemPortIo::takeAccessFailure() {
    if (active_) return active_->takeAccessFailure();
    std::string why;
    why.swap(unclaimedAccess_);
    return why;
}

std::uint8_t SystemPortIo::vbInp(std::uint16_t port) {
    if (!active_) unclaimedAccess_ = "the parallel port is not claimed";
    return active_ ? active_->vbInp(port) : kEmptyBus;
}

std::string SystemPortIo::active() const {
    if (active_ == &ppdev_) return "ppdev";
    if (active_ == &raw_) return "raw";
    return {};
}

}  // namespace gyro::backends
