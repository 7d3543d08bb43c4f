#pragma once
// Where datalog bytes go: the file seam (real files, or a test's files that fail on
// purpose) and the row store that keeps a file's rows until the file is complete, in
// memory up to a bound and beyond it in a scratch file beside the datalog file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace gyro::datalog {

// An open file. Every call returns false on failure and leaves the system's reason in
// error().
class File {
  public:
    virtual ~File() = default;
    virtual bool write(std::string_view data) = 0;
    // Reads up to `size` bytes from the current position; 0 at the end, -1 on failure.
    virtual long long read(char* buffer, std::size_t size) = 0;
    virtual bool rewind() = 0;
    virtual bool close() = 0;
    virtual const std::string& error() const = 0;
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // Creates the file or truncates it to empty, for writing. Null on failure, with the
    // system's reason in `error`.
    virtual std::unique_ptr<File> create(const std::filesystem::path& path, std::string& error) = 0;
    // A new file of a fresh name starting with `prefix` in `folder`, for writing and
    // reading back; its name goes to `created`.
    virtual std::unique_ptr<File> createScratch(const std::filesystem::path& folder,
                                                const std::string& prefix,
                                                std::filesystem::path& created,
                                                std::string& error) = 0;
    virtual void remove(const std::filesystem::path& path) = 0;
};

// The system's files (POSIX descriptors; writes retried until complete).
class SystemFiles : public FileSystem {
  public:
    std::unique_ptr<File> create(const std::filesystem::path& path, std::string& error) override;
    std::unique_ptr<File> createScratch(const std::filesystem::path& folder,
                                        const std::string& prefix, std::filesystem::path& created,
                                        std::string& error) override;
    void remove(const std::filesystem::path& path) override;
};

// The rows kept in memory before they go to the scratch file.
inline constexpr std::size_t kMemoryBound = 64u << 20;

// The rows of one file, each ended by CR LF.
class RowStore {
  public:
    RowStore(FileSystem& files, std::filesystem::path folder, std::string scratchPrefix,
             std::size_t memoryBound = kMemoryBound);
    ~RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    // Adds a row (its line end is added here). False when the scratch file failed.
    bool add(std::string_view row);
    std::uint64_t rows() const { return rows_; }
    bool spilled() const { return scratch_ != nullptr; }

    // Writes every row, in order, to `out`. False when reading the scratch file failed
    // (its reason in error()) or writing to `out` failed (reason in out.error()).
    bool copyTo(File& out);

    // After a failure: moves every row to the scratch file and keeps it there. Returns its
    // path (empty when there is none); `complete` says whether every row reached it (the
    // reason in error() otherwise).
    std::filesystem::path keep(bool& complete);

    // Empties the store and removes the scratch file.
    void clear();

    const std::string& error() const { return error_; }
    const std::filesystem::path& scratchPath() const { return scratchPath_; }

  private:
    bool spill();

    FileSystem& files_;
    std::filesystem::path folder_;
    std::string prefix_;
    std::size_t bound_;
    std::string memory_;
    std::uint64_t rows_ = 0;
    std::unique_ptr<File> scratch_;
    std::filesystem::path scratchPath_;
    std::uint64_t scratchBytes_ = 0;  // rows that reached the scratch file
    std::string error_;
};

// Writes `count` empty lines to `out` without holding them in memory.
bool WriteEmptyLines(File& out, std::uint64_t count);

}  // namespace gyro::datalog
