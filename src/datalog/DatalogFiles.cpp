#include "datalog/DatalogFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "datalog/DatalogFormat.h"

namespace gyro::datalog {

namespace {

constexpr std::size_t kChunk = 1u << 20;  // bytes moved per read or write of a copy

std::string Reason(int error) {
    return std::strerror(error);
}

class SystemFile : public File {
  public:
    explicit SystemFile(int fd) : fd_(fd) {}
    ~SystemFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool write(std::string_view data) override {
        while (!data.empty()) {
            const ssize_t n = ::write(fd_, data.data(), data.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(errno);
            }
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    long long read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0) return n;
            if (errno != EINTR) {
                fail(errno);
                return -1;
            }
        }
    }
    bool rewind() override { return ::lseek(fd_, 0, SEEK_SET) == 0 || fail(errno); }
    bool close() override {
        const int fd = fd_;
        fd_ = -1;
        // A delayed write error (NFS, quota) shows up here.
        return fd < 0 || ::close(fd) == 0 || fail(errno);
    }
    const std::string& error() const override { return error_; }

  private:
    bool fail(int error) {
        error_ = Reason(error);
        return false;
    }
    int fd_;
    std::string error_;
};

}  // namespace

std::unique_ptr<File> SystemFiles::create(const std::filesystem::path& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = Reason(errno);
        return nullptr;
    }
    return std::make_unique<SystemFile>(fd);
}

std::unique_ptr<File> SystemFiles::createScratch(const std::filesystem::path& folder,
                                                 const std::string& prefix,
                                                 std::filesystem::path& created,
                                                 std::string& error) {
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC | O_APPEND);
    if (fd < 0) {
        error = Reason(errno);
        return nullptr;
    }
    created = pattern;
    return std::make_unique<SystemFile>(fd);
}

void SystemFiles::remove(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

RowStore::RowStore(FileSystem& files, std::filesystem::path folder, std::string scratchPrefix,
                   std::size_t memoryBound)
    : files_(files),
      folder_(std::move(folder)),
      prefix_(std::move(scratchPrefix)),
      bound_(std::max<std::size_t>(memoryBound, 64)) {}

RowStore::~RowStore() {
    clear();
}

bool RowStore::add(std::string_view row) {
    const std::size_t needed = row.size() + kLineEnd.size();
    if (memory_.size() + needed > bound_ && !memory_.empty() && !spill()) return false;
    // Grow by doubling, but never past the bound, so the store's memory stays bounded.
    if (memory_.size() + needed > memory_.capacity())
        memory_.reserve(std::min(bound_, std::max<std::size_t>(memory_.capacity() * 2, 4096)));
    memory_.append(row);
    memory_.append(kLineEnd);
    ++rows_;
    return true;
}

bool RowStore::spill() {
    if (!scratch_) {
        scratch_ = files_.createScratch(folder_, prefix_, scratchPath_, error_);
        if (!scratch_) return false;
    }
    if (!scratch_->write(memory_)) {
        error_ = scratch_->error();
        return false;
    }
    scratchBytes_ += memory_.size();
    memory_.clear();
    return true;
}

bool RowStore::copyTo(File& out) {
    if (scratch_) {
        if (!scratch_->rewind()) {
            error_ = scratch_->error();
            return false;
        }
        std::vector<char> buffer(kChunk);
        for (;;) {
            const long long n = scratch_->read(buffer.data(), buffer.size());
            if (n < 0) {
                error_ = scratch_->error();
                return false;
            }
            if (n == 0) break;
            if (!out.write(std::string_view(buffer.data(), static_cast<std::size_t>(n))))
                return false;
        }
    }
    return out.write(memory_);
}

std::filesystem::path RowStore::keep(bool& complete) {
    complete = memory_.empty() || spill();
    if (!scratch_) return {};
    if (scratchBytes_ == 0) {  // nothing reached it
        clear();
        return {};
    }
    if (!scratch_->close() && complete) {
        error_ = scratch_->error();
        complete = false;
    }
    scratch_.reset();
    std::filesystem::path kept = scratchPath_;
    scratchPath_.clear();
    memory_.clear();
    rows_ = 0;
    scratchBytes_ = 0;
    return kept;
}

void RowStore::clear() {
    memory_.clear();
    rows_ = 0;
    scratchBytes_ = 0;
    if (scratch_) {
        scratch_.reset();
        files_.remove(scratchPath_);
        scratchPath_.clear();
    }
}

bool WriteEmptyLines(File& out, std::uint64_t count) {
    std::string chunk;
    const std::uint64_t perChunk = 32768;
    for (std::uint64_t i = 0; i < std::min(count, perChunk); ++i) chunk.append(kLineEnd);
    while (count > 0) {
        const std::uint64_t n = std::min(count, perChunk);
        if (!out.write(std::string_view(chunk.data(), n * kLineEnd.size()))) return false;
        count -= n;
    }
    return true;
}

}  // namespace gyro::datalog
