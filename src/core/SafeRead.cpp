#include "core/SafeRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace gyro {

namespace {

FileText Problem(FileText::Status status, std::string text) {
    FileText result;
    result.status = status;
    result.problem = std::move(text);
    return result;
}

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

FileText ReadSmallFile(const std::filesystem::path& file, std::size_t limit) {
    const std::string name = file.string();
    // Non-blocking: a FIFO opens at once (and is then refused) instead of waiting for a writer.
    Descriptor d{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (d.fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return Problem(FileText::Status::Missing, {});
        return Problem(FileText::Status::Unreadable,
                       "Cannot read " + name + ": " + std::strerror(error));
    }
    struct stat info {};
    if (::fstat(d.fd, &info) != 0)
        return Problem(FileText::Status::Unreadable,
                       "Cannot read " + name + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return Problem(FileText::Status::NotRegular, name + " is not a regular file");
    if (info.st_size < 0 || static_cast<std::size_t>(info.st_size) > limit)
        return Problem(FileText::Status::TooLarge,
                       name + " is larger than " + std::to_string(limit) + " bytes");
    FileText result;
    // Room for the size fstat gave and one byte more, which tells a file that grew since; a
    // grown file gets more room, up to one byte beyond the limit.
    const std::size_t most = limit + 1;
    result.text.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t got = 0;
    while (true) {
        if (got == result.text.size()) {
            if (got == most) break;
            result.text.resize(std::min(most, 2 * got));
        }
        const ssize_t n = ::read(d.fd, result.text.data() + got, result.text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            return Problem(FileText::Status::Unreadable,
                           "Cannot read " + name + ": " + std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > limit)
        return Problem(FileText::Status::TooLarge,
                       name + " is larger than " + std::to_string(limit) + " bytes");
    result.text.resize(got);
    result.status = FileText::Status::Ok;
    return result;
}

}  // namespace gyro
