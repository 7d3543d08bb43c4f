#pragma once
// How gyroeval-cli prints what it read: text lines, CSV rows or JSON.

#include <cstdint>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace gyro {
class RegisterTable;
struct RegisterResults;
}  // namespace gyro

namespace gyro::cli {

// One register read, as ReadReg left it.
struct ReadRecord {
    std::string name;
    int index = 0;
    int address = 0;
    bool readable = true;
    std::int32_t raw = 0;                 // RegRaw
    std::int32_t value = 0;               // RegValue
    float scaled = 0.0f;                  // RegScaled
    std::optional<std::int32_t> newData;  // RegNewData, for rows with the flag
};

ReadRecord MakeRecord(const RegisterTable& table, std::int16_t index,
                      const RegisterResults& results);

// "NAME raw=XXXX value=V scaled=S [new_data=0|32768]"
void PrintReadText(std::ostream& out, const ReadRecord& record);
// A JSON array with one object per read: name, index, address, raw, value, scaled, new_data.
void PrintJson(std::ostream& out, const std::vector<ReadRecord>& records);
// The register listing: name, address, hex contents, scaled value; one line per row.
void PrintDumpText(std::ostream& out, const std::vector<ReadRecord>& records);
// The monitor's CSV header and rows.
void PrintMonitorHeader(std::ostream& out);
void PrintMonitorRow(std::ostream& out, const std::vector<ReadRecord>& records);

// The program's output stream, passed through so that the first failed write (a full disk,
// a closed pipe) is noticed with the system's reason as it happens.
class CheckedOutput : public std::streambuf {
  public:
    explicit CheckedOutput(std::ostream& inner) : inner_(*inner.rdbuf()), stream_(this) {}
    std::ostream& stream() { return stream_; }
    // Flushes; when anything could not be written, says why on `err` and returns false.
    bool finish(std::ostream& err);

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

  private:
    void noteFailure();

    std::streambuf& inner_;
    std::ostream stream_;
    bool failed_ = false;
    int error_ = 0;  // errno of the first failure, 0 when the system gave none
};

// A single-precision value in its shortest form, "." as the decimal point.
std::string Number(float value);

}  // namespace gyro::cli
