#include "datalog/DatalogRun.h"

#include <chrono>
#include <ctime>

#include "core/Delay.h"
#include "core/Messages.h"
#include "device/RegisterAccess.h"

namespace gyro::datalog {

namespace {

constexpr const char* kCrLf = "\r\n";

std::string LocalTimeText(const char* pattern) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    const std::size_t n = std::strftime(text, sizeof text, pattern, &local);
    return std::string(text, n);
}

float SecondsSinceMidnight() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const double fraction = duration<double>(now - system_clock::from_time_t(seconds)).count();
    return static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + fraction);
}

}  // namespace

Clocks SystemClocks() {
    return Clocks{&MonotonicSeconds, &SecondsSinceMidnight, [] { return LocalTimeText("%x"); },
                  [] { return LocalTimeText("%X"); }};
}

// The file being sampled.
struct Logger::OpenFile {
    OpenFile(FileSystem& files, const std::filesystem::path& folder, std::string fileName,
             std::size_t memoryBound)
        : name(std::move(fileName)),
          path(folder / name),
          rows(files, folder, "." + name + ".rows-", memoryBound) {}
    std::string name;
    std::filesystem::path path;
    std::unique_ptr<File> file;
    RowStore rows;
    float begin = 0;
    bool begun = false;
};

Logger::Logger(RegisterAccess& regs, Delay& delay, MessageSink& messages, Settings settings,
               Hooks hooks, Clocks clocks, FileSystem* files)
    : regs_(regs),
      delay_(delay),
      messages_(messages),
      settings_(std::move(settings)),
      hooks_(std::move(hooks)),
      clocks_(std::move(clocks)),
      ownFiles_(files ? nullptr : std::make_unique<SystemFiles>()),
      files_(files ? *files : *ownFiles_) {}

Logger::~Logger() = default;

std::string Logger::FileAccessText(const std::string& fileName) {
    return std::string(kCrLf) + "FILE ACCESS ERROR" + kCrLf + kCrLf + "File name = " + fileName +
           kCrLf + kCrLf + "This file may already be open by another application." + kCrLf + kCrLf +
           "Close the file or choose a different file name.";
}

Message Logger::NoSelectionMessage() {
    Message message;
    message.text = "Please check at least one DATA SELECTION box.";
    message.title = std::string();
    return message;
}

void Logger::show(const std::string& text) {
    Message message;
    message.text = text;
    message.icon = MessageIcon::Exclamation;
    messages_.show(message);
}

Result Logger::run() {
    result_ = Result{};
    cancelled_ = false;
    finished_ = false;
    format_ = FormatFor(settings_.decimalPoint);
    values_ = std::make_unique<ValueTexts>(format_.decimalPoint);
    if (!AnyChannel(settings_)) {
        messages_.show(NoSelectionMessage());
        result_.outcome = Outcome::Refused;
        return result_;
    }
    if (const std::string why = CheckBaseName(settings_.baseName); !why.empty()) {
        show(why + kCrLf + kCrLf + "Choose a file name without \"/\"; nothing was written.");
        result_.outcome = Outcome::Refused;
        return result_;
    }

    running_ = true;
    progress_ = Progress{};
    progress_.files = WholeCount(settings_.filesPerSession);
    progress_.samples = WholeCount(settings_.samplesPerFile);
    auto cancelRequested = [this] {
        return cancelled_ || (hooks_.cancelRequested && hooks_.cancelRequested());
    };
    auto processEvents = [this] {
        if (hooks_.processEvents) hooks_.processEvents();
    };

    for (std::uint64_t n = 1; n <= progress_.files; ++n) {
        if (!openFile(n)) {
            result_.outcome = Outcome::OpenFailed;
            break;
        }
        if (settings_.resetAngle) regs_.WriteReg(reg::ANGL_OUT, 0);
        progress_.fileNumber = n;
        progress_.sample = 0;
        if (hooks_.fileStarted) hooks_.fileStarted(n);
        processEvents();
        if (finished_) break;

        open_->begin = clocks_.timeOfDay();
        open_->begun = true;
        const double begin = clocks_.monotonic();
        bool stop = false;
        bool readFailed = false;
        for (std::uint64_t i = 1; i <= progress_.samples; ++i) {
            const Sample sample = takeSample(i, begin);
            if (sample == Sample::WriteFailed) {
                writeFailed(open_->rows.error());
                result_.outcome = Outcome::WriteFailed;
                stop = true;
                break;
            }
            if (sample == Sample::ReadFailed) {
                readFailed = true;
                break;
            }
            if (settings_.sampleDelayMs > 0)
                delay_.DelayMs(static_cast<float>(settings_.sampleDelayMs));
            processEvents();
            if (finished_ || cancelRequested()) break;
        }
        if (stop || finished_) break;
        if (!finishFile()) {
            result_.outcome = Outcome::WriteFailed;
            break;
        }
        if (readFailed) {
            result_.outcome = Outcome::ReadFailed;
            break;
        }
        if (cancelRequested()) {
            result_.outcome = Outcome::Cancelled;
            break;
        }
    }
    if (finished_ && result_.outcome == Outcome::Completed) result_.outcome = Outcome::Cancelled;
    open_.reset();
    running_ = false;
    return result_;
}

bool Logger::openFile(std::uint64_t n) {
    open_ = std::make_unique<OpenFile>(files_, settings_.folder,
                                       FileName(settings_.baseName, n, format_), memoryBound_);
    std::string error;
    open_->file = files_.create(open_->path, error);
    if (!open_->file) {
        show(FileAccessText(open_->name));
        open_.reset();
        return false;
    }
    return true;
}

Logger::Sample Logger::takeSample(std::uint64_t i, double begin) {
    const auto seconds = static_cast<float>(clocks_.monotonic() - begin);
    std::array<Reading, kChannelCount + 1> readings{};
    const RegisterResults& results = regs_.results();
    for (int k = 1; k <= kChannelCount; ++k) {
        if (!settings_.channels[k]) continue;
        regs_.ReadReg(kChannels[k].index);
        if (hooks_.readFailed && hooks_.readFailed()) return Sample::ReadFailed;
        readings[k] = Reading{results.RegValue, results.RegScaled, results.RegNewData > 0};
    }
    row_.clear();
    AppendRow(row_, i, seconds, readings, settings_, format_, *values_);
    progress_.sample = i;
    ++progress_.total;
    ++result_.samples;
    return open_->rows.add(row_) ? Sample::Taken : Sample::WriteFailed;
}

bool Logger::finishFile() {
    OpenFile& f = *open_;
    const float end = clocks_.timeOfDay();
    if (!f.begun) f.begin = end;  // finished before its first sample
    if (!settings_.noHeader) {
        HeaderInfo info{f.name, clocks_.date(), clocks_.time(), f.begin, end};
        if (!f.file->write(HeaderBlock(info, settings_, format_))) {
            writeFailed(f.file->error());
            return false;
        }
    }
    if (!f.rows.copyTo(*f.file)) {
        writeFailed(f.file->error().empty() ? f.rows.error() : f.file->error());
        return false;
    }
    // Samples not taken because of a cancel are empty lines.
    const std::uint64_t taken = f.rows.rows();
    if (!WriteEmptyLines(*f.file, progress_.samples - std::min(taken, progress_.samples)) ||
        !f.file->close()) {
        writeFailed(f.file->error());
        return false;
    }
    f.rows.clear();
    result_.files.push_back(f.path);
    if (hooks_.fileWritten) hooks_.fileWritten(f.path);
    open_.reset();
    return true;
}

void Logger::writeFailed(const std::string& reason) {
    OpenFile& f = *open_;
    const std::uint64_t rows = f.rows.rows();
    bool complete = false;
    const std::filesystem::path kept = f.rows.keep(complete);
    f.file->close();
    const std::string count = std::to_string(rows) + (rows == 1 ? " sample" : " samples");
    std::string where;
    if (rows == 0)
        where = "No samples had been taken for this file.";
    else if (kept.empty())
        where = "The " + count +
                " taken for this file could not be kept elsewhere: " + f.rows.error() + ".";
    else if (complete)
        where = "The " + count + " taken for this file are kept in " + kept.string() + ".";
    else
        where = "The first samples taken for this file are kept in " + kept.string() +
                "; the others could not be kept: " + f.rows.error() + ".";
    show(std::string(kCrLf) + "FILE WRITE ERROR" + kCrLf + kCrLf + "File name = " + f.name + kCrLf +
         kCrLf + "The file could not be written: " + reason + "; it is incomplete." + kCrLf +
         kCrLf + where + kCrLf + kCrLf + "Files completed earlier in this session are intact.");
    open_.reset();
}

void Logger::finishNow() {
    if (!running_ || finished_) return;
    cancelled_ = true;
    finished_ = true;
    if (open_ && !finishFile()) result_.outcome = Outcome::WriteFailed;
}

}  // namespace gyro::datalog
