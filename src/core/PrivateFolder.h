#pragma once
// A folder only this user may use, for files kept between runs: created 0700 when missing,
// and refused when it is a symlink, not a folder, or owned by someone else (another user
// who made it first in a shared place could otherwise read or replace what is kept there).

#include <filesystem>
#include <string>

namespace gyro {

// Makes `folder` (and missing parents, with the usual modes) and checks it. Returns an
// empty text when the folder is ready, otherwise why it may not be used. A folder of
// ours that others may write to is made private (0700) first.
std::string EnsurePrivateFolder(const std::filesystem::path& folder);

}  // namespace gyro
