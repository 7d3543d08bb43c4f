#pragma once
// Reading a small text file that someone else may have put there: only a regular file is
// read, never one larger than the caller expects, and opening it never blocks (a FIFO or
// a device in its place is refused, not waited on or read for ever).

#include <cstddef>
#include <filesystem>
#include <string>

namespace gyro {

struct FileText {
    enum class Status { Ok, Missing, NotRegular, TooLarge, Unreadable };
    Status status = Status::Missing;
    std::string text;     // the contents when Ok
    std::string problem;  // what is wrong, naming the file; empty when Ok or Missing
};

// Reads at most `limit` bytes; a larger file is TooLarge. A symlink is followed to a
// regular file. Missing covers a file (or folder) that does not exist.
FileText ReadSmallFile(const std::filesystem::path& file, std::size_t limit);

}  // namespace gyro
