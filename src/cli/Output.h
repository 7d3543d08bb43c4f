#pragma once
// How gyroeval-cli prints what it read: text lines, CSV rows or JSON.

#include <cstdint>
#include <optional>
#include <ostream>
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

// A single-precision value in its shortest form, "." as the decimal point.
std::string Number(float value);

}  // namespace gyro::cli
