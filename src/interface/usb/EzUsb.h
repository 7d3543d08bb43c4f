#pragma once
// Placeholder for the adapter's driver access and discovery.

namespace gyro::usb {
class EzUsb {};
}  // namespace gyro::usb
