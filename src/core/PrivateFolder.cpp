#include "core/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace gyro {

std::string EnsurePrivateFolder(const std::filesystem::path& folder) {
    const std::string name = folder.string();
    std::error_code ec;
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "Cannot create " + name + ": " + std::strerror(errno);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return "Cannot use " + name + ": " + std::strerror(errno);
    if (S_ISLNK(info.st_mode)) return name + " is a symlink, not a folder of this user's";
    if (!S_ISDIR(info.st_mode)) return name + " is not a folder";
    if (info.st_uid != ::geteuid()) return name + " belongs to another user";
    if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return "Cannot make " + name + " private: " + std::strerror(errno);
    return {};
}

}  // namespace gyro
