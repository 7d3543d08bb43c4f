#include "analysis/RecordReader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <new>

namespace gyro::analysis {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;
constexpr std::size_t kMaxLine = std::size_t{1} << 20;
constexpr std::size_t kSniffRows = 64;  // rows looked at to tell the columns of a file
                                        // without titles
constexpr double kSecondsPerDay = 86400.0;

constexpr std::string_view kFileNameKey = "File Name";
constexpr std::string_view kTitleStart = "Sample #";
constexpr std::string_view kTimeTitle = "Time(sec)";
constexpr std::string_view kDefaultRate = "Gyro";

// The datalog's titles: each value column and the new-data flag column before it.
struct ChannelTitles {
    std::string_view flag, value;
};
constexpr std::array<ChannelTitles, 5> kChannels{{{"PvND", "Power V"},
                                                  {"GyroND", "Gyro"},
                                                  {"AuxAdcND", "AuX_ADC"},
                                                  {"TempND", "Temperature"},
                                                  {"AngleND", "Angle"}}};

struct Failure {
    std::string text;
};

// Lines of a text or a file, without their CR LF or LF, numbered from 1.
class LineSource {
  public:
    explicit LineSource(std::string_view text) : text_(text) {}
    explicit LineSource(std::ifstream& file) : file_(&file) {}

    bool next(std::string_view& line) {
        if (!file_) {
            if (pos_ >= text_.size()) return false;
            const std::size_t end = std::min(text_.find('\n', pos_), text_.size());
            line = text_.substr(pos_, end - pos_);
            pos_ = end + 1;
        } else if (!nextFromFile(line)) {
            return false;
        }
        ++number_;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return true;
    }
    std::size_t number() const { return number_; }

  private:
    bool nextFromFile(std::string_view& line) {
        for (;;) {
            const char* start = buffer_.data() + pos_;
            const std::size_t left = buffer_.size() - pos_;
            if (const void* nl = std::memchr(start, '\n', left)) {
                const auto length = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
                line = std::string_view(start, length);
                pos_ += length + 1;
                return true;
            }
            if (left > kMaxLine)
                throw Failure{"Line " + std::to_string(number_ + 1) +
                              " is longer than a record's line can be: is this a text file?"};
            if (eof_) {
                if (left == 0) return false;
                line = std::string_view(start, left);
                pos_ = buffer_.size();
                return true;
            }
            buffer_.erase(0, pos_);
            pos_ = 0;
            const std::size_t old = buffer_.size();
            buffer_.resize(old + kChunk);
            file_->read(buffer_.data() + old, static_cast<std::streamsize>(kChunk));
            buffer_.resize(old + static_cast<std::size_t>(file_->gcount()));
            if (file_->gcount() == 0) eof_ = true;
        }
    }

    std::string_view text_;
    std::ifstream* file_ = nullptr;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
    bool eof_ = false;
};

// Plain loops: the library's character-set searches look each character up in the set.
bool Blank(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t') return false;
    return true;
}

bool HasSeparator(std::string_view line) {
    for (char c : line)
        if (c == ',' || c == '\t') return true;
    return false;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The fields of a row; a separator at the end of the row does not open another field.
void Split(std::string_view line, char sep, std::vector<std::string_view>& fields) {
    fields.clear();
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = line.find(sep, pos);
        if (end == std::string_view::npos) {
            if (pos < line.size() || fields.empty()) fields.push_back(line.substr(pos));
            return;
        }
        fields.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
}

// The common decimal forms (up to 15 significant digits, small exponents) read directly:
// a whole number below 2^53 times or divided by an exact power of ten is correctly rounded.
// False for anything else, which from_chars then reads.
bool FastDecimal(std::string_view f, double& out) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = f.data();
    const char* end = p + f.size();
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    std::uint64_t mantissa = 0;
    int significant = 0, scale = 0;
    bool digits = false, point = false;
    for (; p < end; ++p) {
        if (*p == '.' && !point) {
            point = true;
            continue;
        }
        if (*p < '0' || *p > '9') break;
        digits = true;
        if (mantissa == 0 && *p == '0') {
            if (point) --scale;
            continue;
        }
        if (++significant > 15) return false;
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        if (point) --scale;
    }
    if (!digits) return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool minus = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        int e = 0, n = 0;
        for (; p < end && *p >= '0' && *p <= '9' && n < 4; ++p, ++n) e = e * 10 + (*p - '0');
        if (n == 0 || n == 4) return false;
        scale += minus ? -e : e;
    }
    if (p != end || scale < -22 || scale > 22) return false;
    const auto m = static_cast<double>(mantissa);
    const double v = scale >= 0 ? m * kPow10[scale] : m / kPow10[-scale];
    out = negative ? -v : v;
    return true;
}

// Parses a decimal number; TAB-separated files may use a decimal comma.
enum class NumberStatus { Ok, NotANumber, NotFinite };
NumberStatus ParseNumber(std::string_view field, bool decimalComma, double& value) {
    field = Trim(field);
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    char copy[80];
    if (decimalComma && field.find(',') != std::string_view::npos) {
        if (field.size() >= sizeof copy) return NumberStatus::NotANumber;
        std::memcpy(copy, field.data(), field.size());
        std::replace(copy, copy + field.size(), ',', '.');
        field = std::string_view(copy, field.size());
    }
    if (field.empty()) return NumberStatus::NotANumber;
    if (FastDecimal(field, value)) return NumberStatus::Ok;
    const auto res = std::from_chars(field.data(), field.data() + field.size(), value);
    if (res.ec == std::errc::result_out_of_range) return NumberStatus::NotFinite;
    if (res.ec != std::errc() || res.ptr != field.data() + field.size())
        return NumberStatus::NotANumber;
    return std::isfinite(value) ? NumberStatus::Ok : NumberStatus::NotFinite;
}

std::string Shown(std::string_view field) {
    std::string text;
    for (char c : field.substr(0, 40))
        text +=
            (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) ? '?' : c;
    return "'" + text + (field.size() > 40 ? "...'" : "'");
}

// Where the wanted values sit in a row.
struct Layout {
    char sep = 0;  // 0: one value per line
    std::size_t fields = 1;
    std::size_t rate = 0;
    std::optional<std::size_t> flag, time;
    std::vector<std::string> titles;
};

class Reader {
  public:
    Reader(LineSource& lines, const ReadOptions& options) : lines_(lines), options_(options) {}

    RateRecord read() {
        std::string_view line;
        while (lines_.next(line) && Blank(line)) {
        }
        if (Blank(line)) throw Failure{"The file holds no samples"};
        const bool header = StartsWithKey(line, kFileNameKey);
        if (header) {
            layout_.sep = line[kFileNameKey.size()];
            while (!StartsWithKey(line, kTitleStart)) {
                if (!lines_.next(line))
                    throw Failure{"The file's header has no title line (\"Sample #\" ...)"};
            }
        }
        if (StartsWithKey(line, kTitleStart)) {
            layout_.sep = line[kTitleStart.size()];
            readTitles(line);
            record_.form = std::string("datalog file, ") + (layout_.sep == '\t' ? "TAB" : "comma") +
                           (header ? " separated, with header" : " separated, with titles");
            while (lines_.next(line)) row(line);
        } else {
            layout_.sep = line.find('\t') != std::string_view::npos  ? '\t'
                          : line.find(',') != std::string_view::npos ? ','
                                                                     : 0;
            if (layout_.sep) {
                sniffAndRead(line);
            } else {
                record_.form = "one value per line";
                record_.column = "column 1";
                record_.columns = {"column 1"};
                row(line);
                while (lines_.next(line)) row(line);
            }
        }
        finish();
        return std::move(record_);
    }

  private:
    static bool StartsWithKey(std::string_view line, std::string_view key) {
        return line.size() > key.size() && line.substr(0, key.size()) == key &&
               (line[key.size()] == ',' || line[key.size()] == '\t');
    }

    void readTitles(std::string_view line) {
        Split(line, layout_.sep, fields_);
        for (std::string_view f : fields_) layout_.titles.emplace_back(Trim(f));
        layout_.fields = layout_.titles.size();
        record_.columns = layout_.titles;
        const std::string_view wanted = options_.column.empty() ? kDefaultRate : options_.column;
        std::optional<std::size_t> rate = ColumnNumber(wanted, layout_.fields);
        for (std::size_t i = 0; !rate && i < layout_.fields; ++i)
            if (SameText(layout_.titles[i], wanted)) rate = i;
        if (!rate) {
            std::string list;
            for (const std::string& t : layout_.titles) list += (list.empty() ? "" : ", ") + t;
            throw Failure{"The file has no column titled \"" + std::string(wanted) +
                          "\"; its columns are: " + list};
        }
        layout_.rate = *rate;
        record_.column = layout_.titles[*rate];
        for (const ChannelTitles& c : kChannels)
            if (*rate > 0 && layout_.titles[*rate] == c.value &&
                layout_.titles[*rate - 1] == c.flag)
                layout_.flag = *rate - 1;
        for (std::size_t i = 0; i < layout_.fields; ++i)
            if (layout_.titles[i] == kTimeTitle) layout_.time = i;
    }

    // "3" names the third column.
    std::optional<std::size_t> ColumnNumber(std::string_view text, std::size_t count) const {
        std::size_t n = 0;
        const auto res = std::from_chars(text.data(), text.data() + text.size(), n);
        if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
        if (n < 1 || n > count)
            throw Failure{"There is no column " + std::string(text) + ": the file has " +
                          std::to_string(count) + " columns"};
        return n - 1;
    }

    // A file without titles: sample number, [time], then per channel [flag] value. The
    // first rows tell which of these forms it is.
    void sniffAndRead(std::string_view first) {
        std::vector<std::string> kept{std::string(first)};
        std::vector<std::size_t> numbers{lines_.number()};
        std::string_view line;
        while (kept.size() < kSniffRows && lines_.next(line)) {
            if (Blank(line)) continue;
            kept.emplace_back(line);
            numbers.push_back(lines_.number());
        }
        Split(first, layout_.sep, fields_);
        layout_.fields = fields_.size();
        std::vector<std::vector<double>> values;
        for (std::size_t r = 0; r < kept.size(); ++r) {
            checkShape(kept[r], numbers[r]);
            std::vector<double> v(layout_.fields);
            for (std::size_t c = 0; c < layout_.fields; ++c)
                v[c] = number(fields_[c], numbers[r], c);
            values.push_back(std::move(v));
        }
        chooseHeaderlessColumns(values);
        for (std::size_t r = 0; r < kept.size(); ++r) rowAt(kept[r], numbers[r]);
        while (lines_.next(line)) row(line);
    }

    void chooseHeaderlessColumns(const std::vector<std::vector<double>>& rows) {
        const std::size_t f = layout_.fields;
        auto isFlag = [&](std::size_t c) {
            return std::all_of(rows.begin(), rows.end(),
                               [&](const auto& r) { return r[c] == 0.0 || r[c] == 1.0; });
        };
        auto isTime = [&] {
            if (f < 3 || isFlag(1) || !(rows.front()[1] >= 0.0 && rows.front()[1] < 1.0))
                return false;
            for (std::size_t r = 1; r < rows.size(); ++r)
                if (rows[r][1] < rows[r - 1][1]) return false;
            return rows.size() == 1 || rows.back()[1] > rows.front()[1];
        };
        const bool timeSeen = isTime();
        bool found = false;
        std::size_t time = 0, flags = 0, channels = 0;
        for (const auto& [t, g] : {std::pair{1u, 1u}, {0u, 1u}, {1u, 0u}, {0u, 0u}}) {
            if (t && !timeSeen) continue;
            if (f < 2 + t + g || (f - 1 - t) % (1 + g) != 0) continue;
            const std::size_t c = (f - 1 - t) / (1 + g);
            bool flagsOk = true;
            for (std::size_t j = 0; g && j < c; ++j) flagsOk = flagsOk && isFlag(1 + t + 2 * j);
            if (!flagsOk) continue;
            time = t, flags = g, channels = c, found = true;
            break;
        }
        for (std::size_t i = 0; i < f; ++i)
            record_.columns.push_back("column " + std::to_string(i + 1));
        if (time) layout_.time = 1;
        std::optional<std::size_t> rate;
        if (!options_.column.empty()) {
            rate = ColumnNumber(options_.column, f);
            if (!rate)
                throw Failure{
                    "The file has no titles: choose the rate column by its number, 1 to " +
                    std::to_string(f)};
        } else if (found && channels == 1) {
            rate = f - 1;
        } else {
            std::string list;
            for (std::size_t j = 0; found && j < channels; ++j)
                list +=
                    (list.empty() ? "" : ", ") + std::to_string(2 + time + flags + j * (1 + flags));
            throw Failure{"The file has no titles and several value columns" +
                          (list.empty() ? std::string() : " (columns " + list + ")") +
                          ": choose the rate column by its number"};
        }
        layout_.rate = *rate;
        if (flags && *rate >= 1 + time + 1 && (*rate - 1 - time) % 2 == 1) layout_.flag = *rate - 1;
        record_.column = record_.columns[*rate];
        record_.form = std::string("datalog rows, ") + (layout_.sep == '\t' ? "TAB" : "comma") +
                       " separated, no header" + (time ? ", time column" : "") +
                       (flags ? ", new-data flags" : "");
    }

    void checkShape(std::string_view line, std::size_t number) {
        auto where = [number] { return "Line " + std::to_string(number); };
        if (!layout_.sep) {
            if (HasSeparator(line))
                throw Failure{where() +
                              " holds several fields; the lines before it hold one value "
                              "each"};
            fields_.assign(1, line);
            return;
        }
        if (layout_.sep == ',' && line.find('\t') != std::string_view::npos)
            throw Failure{where() + " holds a TAB; the file separates its fields with commas"};
        if (layout_.sep == '\t' && layout_.fields > 1 &&
            line.find('\t') == std::string_view::npos && line.find(',') != std::string_view::npos)
            throw Failure{where() + " separates its fields with commas; the file uses TABs"};
        Split(line, layout_.sep, fields_);
        if (fields_.size() != layout_.fields)
            throw Failure{where() + " has " + std::to_string(fields_.size()) + " fields where " +
                          (layout_.titles.empty() ? "the first row has " : "the title line has ") +
                          std::to_string(layout_.fields)};
    }

    double number(std::string_view field, std::size_t line, std::size_t column) const {
        double v = 0.0;
        switch (ParseNumber(field, layout_.sep == '\t', v)) {
            case NumberStatus::Ok:
                return v;
            case NumberStatus::NotFinite:
                throw Failure{Where(line, column) + " holds " + Shown(Trim(field)) +
                              ", not a finite number (NaN or infinity)"};
            case NumberStatus::NotANumber:
                break;
        }
        throw Failure{Where(line, column) + " is not a number: " + Shown(Trim(field))};
    }

    std::string Where(std::size_t line, std::size_t column) const {
        std::string text = "Line " + std::to_string(line);
        if (layout_.sep) {
            text += ", column " + std::to_string(column + 1);
            if (column < layout_.titles.size()) text += " (" + layout_.titles[column] + ")";
            text += ",";
        }
        return text;
    }

    void row(std::string_view line) {
        if (Blank(line)) return;  // rows of a cancelled datalog file are empty
        rowAt(line, lines_.number());
    }

    void rowAt(std::string_view line, std::size_t n) {
        checkShape(line, n);
        if (layout_.flag) {
            const double flag = number(fields_[*layout_.flag], n, *layout_.flag);
            if (flag != 0.0 && flag != 1.0)
                throw Failure{Where(n, *layout_.flag) + " holds " +
                              Shown(Trim(fields_[*layout_.flag])) +
                              " where a new-data flag is 0 or 1"};
            if (flag == 0.0) {
                ++record_.repeatsLeftOut;
                return;
            }
        }
        const double rate = number(fields_[layout_.rate], n, layout_.rate);
        if (layout_.time) {
            double t = number(fields_[*layout_.time], n, *layout_.time) + dayShift_;
            // The time-of-day clock starts again at midnight.
            if (haveTime_ && t < lastTime_ - kSecondsPerDay / 2) {
                dayShift_ += kSecondsPerDay;
                t += kSecondsPerDay;
            }
            if (!haveTime_) firstTime_ = t;
            lastTime_ = t;
            haveTime_ = true;
        }
        record_.rates.push_back(rate);
    }

    void finish() {
        const std::size_t n = record_.rates.size();
        if (n < kMinSamples)
            throw Failure{"The file holds " + std::to_string(n) +
                          (n == 1 ? " sample" : " samples") +
                          (record_.repeatsLeftOut ? " with new data" : "") + "; at least " +
                          std::to_string(kMinSamples) + " are needed"};
        if (haveTime_ && lastTime_ > firstTime_)
            record_.tau0 = (lastTime_ - firstTime_) / static_cast<double>(n - 1);
    }

    LineSource& lines_;
    const ReadOptions& options_;
    Layout layout_;
    RateRecord record_;
    std::vector<std::string_view> fields_;
    bool haveTime_ = false;
    double firstTime_ = 0.0, lastTime_ = 0.0, dayShift_ = 0.0;
};

ReadResult Read(LineSource& lines, const ReadOptions& options) {
    ReadResult result;
    try {
        result.record = Reader(lines, options).read();
    } catch (const Failure& f) {
        result.error = f.text;
    } catch (const std::bad_alloc&) {
        result.error = "The record is too large for the memory of this computer";
    }
    return result;
}

}  // namespace

ReadResult ReadRateFile(const std::string& path, const ReadOptions& options) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return ReadResult{std::nullopt, "Cannot open " + path};
    LineSource lines(file);
    ReadResult result = Read(lines, options);
    if (!result.error.empty()) result.error = path + ": " + result.error;
    return result;
}

ReadResult ReadRateText(std::string_view text, const ReadOptions& options) {
    LineSource lines(text);
    return Read(lines, options);
}

}  // namespace gyro::analysis
