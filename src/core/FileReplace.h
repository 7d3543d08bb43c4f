#pragma once
// Replacing a file's contents so that a failed write leaves the old file as it was.

#include <filesystem>
#include <string_view>

namespace gyro {

// Writes the text to a temporary file beside `file`, flushes it to the disk and renames it
// over `file`. On any failure the temporary file is removed, `file` is untouched and the
// result is false.
bool ReplaceFileContents(const std::filesystem::path& file, std::string_view text);

}  // namespace gyro
