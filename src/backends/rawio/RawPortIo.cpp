#include "backends/rawio/RawPortIo.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/Trace.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define GYRO_HAVE_PORT_IO 1
#else
#define GYRO_HAVE_PORT_IO 0
#endif

namespace gyro::backends {

namespace {
constexpr unsigned long kRegisters = 3;  // data, status, control
constexpr std::uint8_t kEmptyBus = 0xFF;

int SystemIoperm(unsigned long from, unsigned long count, int on) {
#if GYRO_HAVE_PORT_IO
    return ::ioperm(from, count, on);
#else
    (void)from;
    (void)count;
    (void)on;
    errno = ENOSYS;
    return -1;
#endif
}
}  // namespace

bool RawPortIo::Supported() {
    return GYRO_HAVE_PORT_IO != 0;
}

RawPortIo::RawPortIo(RawIoSystem system) : system_(std::move(system)) {
    if (!system_.effectiveUser) system_.effectiveUser = [] { return ::geteuid(); };
    if (!system_.ioperm) system_.ioperm = SystemIoperm;
}

RawPortIo::~RawPortIo() {
    if (claimed_) system_.ioperm(base_, kRegisters, 0);
}

std::string RawPortIo::claim(std::uint16_t base) {
    if (claimed_ && base == base_) return {};
    if (claimed_) {
        system_.ioperm(base_, kRegisters, 0);
        claimed_ = false;
    }
    const std::string address = "0x" + HexDigits(base, 4);
    if (!Supported())
        return "Raw port access to " + address +
               " is not available on this processor: use "
               "the ppdev driver (/dev/parportN)";
    if (system_.effectiveUser() != 0)
        return "Raw port access to " + address +
               " needs root: run the program as root, or "
               "use the ppdev driver (add your user to the group lp: sudo adduser $USER lp)";
    if (base > 0xFFFF - (kRegisters - 1))
        return "Raw port access to " + address + ": the port's registers would pass 0xFFFF";
    if (system_.ioperm(base, kRegisters, 1) != 0) {
        const int error = errno;
        return "Raw port access to " + address + " refused (ioperm: " + std::strerror(error) +
               "): raw port access needs root with the capability CAP_SYS_RAWIO, on a machine "
               "whose kernel allows port I/O";
    }
    claimed_ = true;
    base_ = base;
    return {};
}

bool RawPortIo::inRange(std::uint16_t port) const {
    return claimed_ && port >= base_ && port - base_ < static_cast<int>(kRegisters);
}

void RawPortIo::vbOut(std::uint16_t port, std::uint8_t value) {
    if (!inRange(port)) return;
#if GYRO_HAVE_PORT_IO
    outb(value, port);
#else
    (void)value;
#endif
}

std::uint8_t RawPortIo::vbInp(std::uint16_t port) {
    if (!inRange(port)) return kEmptyBus;
#if GYRO_HAVE_PORT_IO
    return inb(port);
#else
    return kEmptyBus;
#endif
}

}  // namespace gyro::backends
