#include "cli/MapCommands.h"

#include <QString>

#include "app/Stack.h"
#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "core/HexText.h"
#include "core/NumberText.h"
#include "device/RegisterAccess.h"

namespace gyro::cli {

namespace {

std::string JsonText(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

std::string PlanRestoreMap(const QString& file, const RegisterTable& table, MapFile& map) {
    map = ReadMapFile(file.toStdString(), table);
    if (!map.error.empty()) return "restore-map: " + map.error;
    return {};
}

int RunSaveMap(const QString& file, CommandContext& c) {
    RegisterAccess& regs = c.stack.regs();
    const char point = LocaleDecimalPoint();
    std::vector<MapLine> lines;
    for (RegIndex i = 0; i <= regs.table().LastRegIndex; ++i)
        if (regs.table()[i].readable) lines.push_back(ReadMapLine(regs, i, point));
    if (!WriteMapFile(file.toStdString(), lines, MapSeparator(point))) {
        c.err << "gyroeval-cli: save-map: cannot write " << file.toStdString()
              << " (an earlier file of that name is left as it was)\n";
        return kExitFailure;
    }
    if (!c.json)
        c.out << "saved " << lines.size() << " registers to " << file.toStdString() << '\n';
    else
        c.out << "{\"saved\": " << lines.size() << ", \"file\": " << JsonText(file.toStdString())
              << "}\n";
    return kExitOk;
}

int RunRestoreMap(const MapFile& map, bool dryRun, CommandContext& c) {
    RegisterAccess& regs = c.stack.regs();
    if (map.productId) {
        regs.ReadReg(reg::Prod_ID);
        if (regs.results().RegValue != *map.productId)
            c.err << "gyroeval-cli: restore-map: note: the map comes from a " << *map.productId
                  << " board, this board is a " << regs.results().RegValue << '\n';
    }
    const std::vector<MapChange> changes = PlanRestore(map, regs);
    // After the writes the board is read again: what still differs did not take.
    std::vector<MapChange> left;
    if (!dryRun) {
        ApplyRestore(changes, regs);
        left = PlanRestore(map, regs);
    }
    const RegisterTable& table = regs.table();
    for (const MapChange& m : left)
        c.err << "gyroeval-cli: restore-map: " << table[m.index].name << " reads "
              << Hex4(m.current) << " after writing " << Hex4(m.wanted) << '\n';
    const int code = left.empty() ? kExitOk : kExitFailure;
    if (c.json) {
        c.out << '[';
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const MapChange& m = changes[i];
            c.out << (i ? ", " : "") << "{\"name\": " << JsonText(table[m.index].name)
                  << ", \"from\": \"" << Hex4(m.current) << "\", \"to\": \"" << Hex4(m.wanted)
                  << "\", \"written\": " << (dryRun ? "false" : "true") << '}';
        }
        c.out << "]\n";
        return code;
    }
    const char* verb = dryRun ? "would write " : "wrote ";
    for (const MapChange& m : changes)
        c.out << verb << table[m.index].name << ' ' << Hex4(m.current) << " -> " << Hex4(m.wanted)
              << '\n';
    c.out << (dryRun ? "would write " : "wrote ") << changes.size() << " of " << map.entries.size()
          << " settings";
    if (map.skipped > 0) c.out << "; " << map.skipped << " outputs and read-only entries left";
    c.out << '\n';
    return code;
}

}  // namespace gyro::cli
