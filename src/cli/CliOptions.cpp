#include "cli/CliOptions.h"

#include <QCommandLineParser>
#include <array>

#include "app/RateProfileText.h"
#include "cli/LogCommand.h"
#include "cli/UsbCommands.h"
#include "core/StrictNumber.h"
#include "core/Trace.h"

namespace gyro::cli {

namespace {

struct NamedValue {
    const char* name;
    unsigned value;
};

constexpr std::array<NamedValue, 4> kTraceChannels{{
    {"spi", Trace::Spi},
    {"port", Trace::Port},
    {"usb", Trace::Usb},
    {"all", Trace::All},
}};

constexpr std::array<NamedValue, 3> kInterfaces{{
    {"none", 0},
    {"parallel", 1},
    {"usb", 2},
}};

constexpr const char* kTraceAll = "--trace=all";

ParseResult Error(std::string text) {
    ParseResult result;
    result.status = ParseResult::Status::Error;
    result.text = std::move(text);
    return result;
}

std::string Names(const auto& table) {
    std::string names;
    for (const auto& entry : table) {
        if (!names.empty()) names += ", ";
        names += entry.name;
    }
    return names;
}

const NamedValue* Find(const auto& table, const QString& name) {
    for (const auto& entry : table)
        if (name == QLatin1String(entry.name)) return &entry;
    return nullptr;
}

}  // namespace

bool ParseInteger(const QString& text, long long& value) {
    return ParseStrictInteger(text.toStdString(), value);
}

bool ParseNumber(const QString& text, double& value) {
    return ParseFiniteNumber(text.toStdString(), value);
}

ParseResult ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Reads and writes the registers of the gyroscope over the parallel port or the USB "
        "adapter, or on the simulated sensor.\n\n"
        "Commands:\n"
        "  read NAME...                    read registers\n"
        "  write NAME VALUE                write a register (VALUE: 0x-hex or decimal)\n"
        "  dump                            list every register\n"
        "  monitor [--count N] [--delay MS] the five outputs scaled, one CSV row per pass\n"
        "  save-map FILE                   save every readable register to a map file\n"
        "  restore-map FILE [--dry-run]    write back the settings that differ from the file\n"
        "  allan [FILE | --record SECONDS]  Allan deviation and noise coefficients of a rate\n"
        "                                  record: a datalog or one-value-per-line file, or\n"
        "                                  recorded live");
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption simulate("simulate", "Use the simulated sensor behind the interface.");
    const QCommandLineOption interface(
        "interface", "The interface: parallel, usb or none (default: from the settings file).",
        "parallel|usb|none");
    const QCommandLineOption port("port",
                                  "Parallel port base address, 0x-hex or decimal (default: from "
                                  "the settings file, else 0x378).",
                                  "ADDR");
    const QCommandLineOption trace("trace",
                                   "Print the bus trace on stderr: spi, port, usb, or all "
                                   "(a bare --trace means all).",
                                   "spi,port,usb");
    const QCommandLineOption json("json", "Print register reads as JSON.");
    const QCommandLineOption seed("seed", "Seed of the simulated sensor's noise.", "N");
    const QCommandLineOption simState("sim-state",
                                      "The simulated board's state file (default: "
                                      "gyroeval-sim.state beside the settings file).",
                                      "FILE");
    const QCommandLineOption simReset("sim-reset",
                                      "Power-cycle the simulated board first (flash survives).");
    const QCommandLineOption simRate("sim-rate",
                                     "The rate the simulated sensor is turned at: DEG_S "
                                     "(constant) or sine:AMPL:HZ (peak deg/s, hertz).",
                                     "RATE");
    const QCommandLineOption config("config", "The settings file (default: ./CommPort.cfg).",
                                    "FILE");
    const QCommandLineOption count("count", "monitor: number of passes (0: until interrupted).",
                                   "N");
    const QCommandLineOption delay("delay", "monitor: pause between passes in ms.", "MS");
    const QCommandLineOption dryRun("dry-run", "restore-map: list the writes, make none.");
    const QCommandLineOption record("record", "allan: record the rate live for SECONDS.",
                                    "SECONDS");
    const QCommandLineOption tau0("tau0",
                                  "allan: the file's sample period (default: its time column).",
                                  "SECONDS");
    const QCommandLineOption taus(
        "taus", "allan: octave (default), decade, N points per decade, or taus T1,T2,...",
        "LIST");
    const QCommandLineOption column(
        "column", "allan: the file's rate column, by title or number (default: Gyro).", "NAME");
    const QCommandLineOption csv("csv", "allan: print the curve as CSV.");
    parser.addOptions({help, simulate, interface, port, trace, json, seed, simState, simReset,
                       config, count, delay, dryRun});
    parser.addOption(simRate);
    parser.addOptions({record, tau0, taus, column, csv});
    AddUsbOptions(parser);
    AddLogOptions(parser);
    parser.addPositionalArgument("command",
                                 "read, write, dump, monitor, save-map, restore-map, log or allan.");
    parser.addPositionalArgument("arguments", "The command's arguments.", "[arguments...]");

    // The trace option's value is optional: a bare --trace means every channel.
    QStringList args{"gyroeval-cli"};
    for (const QString& a : arguments) args << (a == QLatin1String("--trace") ? kTraceAll : a);
    if (!parser.parse(args)) return Error(parser.errorText().toStdString());

    ParseResult result;
    if (parser.isSet(help)) {
        result.status = ParseResult::Status::Help;
        // Without an application object the parser cannot know the program's name.
        result.text =
            parser.helpText()
                .replace(QStringLiteral("<executable_name>"), QStringLiteral("gyroeval-cli"))
                .toStdString();
        return result;
    }
    CliOptions& o = result.options;
    o.stack.simulate = parser.isSet(simulate);
    o.stack.simReset = parser.isSet(simReset);
    o.stack.fallbackPortAddress = app::kDefaultPortAddress;
    o.json = parser.isSet(json);
    if (parser.isSet(config)) o.stack.configFile = parser.value(config).toStdString();
    if (parser.isSet(simState)) o.stack.simStateFile = parser.value(simState).toStdString();

    if (parser.isSet(interface)) {
        const NamedValue* found = Find(kInterfaces, parser.value(interface));
        if (!found)
            return Error("Unknown interface '" + parser.value(interface).toStdString() +
                         "': use one of " + Names(kInterfaces));
        o.stack.interfaceType = static_cast<std::int16_t>(found->value);
    }
    if (parser.isSet(port)) {
        long long value = 0;
        if (!ParseInteger(parser.value(port), value) || value < 1 || value > 0xFFFF)
            return Error("Bad port address '" + parser.value(port).toStdString() +
                         "': give 0x-hex or decimal, 1 to 65535 (0x0001 to 0xFFFF)");
        o.stack.portAddress = static_cast<std::uint16_t>(value);
    }
    if (parser.isSet(trace)) {
        for (const QString& name : parser.value(trace).split(',', Qt::SkipEmptyParts)) {
            const NamedValue* found = Find(kTraceChannels, name.trimmed());
            if (!found)
                return Error("Unknown trace channel '" + name.toStdString() + "': use " +
                             Names(kTraceChannels));
            o.traceChannels |= found->value;
        }
        if (o.traceChannels == 0) o.traceChannels = Trace::All;
    }
    if (parser.isSet(seed)) {
        bool ok = false;
        o.stack.seed = parser.value(seed).toULongLong(&ok, 10);
        if (!ok)
            return Error("Bad seed '" + parser.value(seed).toStdString() +
                         "': give a decimal number");
    }
    if (parser.isSet(simRate)) {
        std::string error;
        if (!app::ParseRateProfile(parser.value(simRate).toStdString(), o.stack.simProfile, error))
            return Error(error);
    }
    if (parser.isSet(count)) {
        bool ok = false;
        o.count = parser.value(count).toInt(&ok, 10);
        if (!ok || o.count < 0)
            return Error("Bad count '" + parser.value(count).toStdString() +
                         "': give 0 or more passes");
    }
    if (parser.isSet(delay)) {
        const bool ok = ParseNumber(parser.value(delay), o.delayMs);
        if (!ok || o.delayMs < 0 || o.delayMs > 60000)
            return Error("Bad delay '" + parser.value(delay).toStdString() +
                         "': give 0 to 60000 milliseconds");
    }
    o.monitorOptionsGiven = parser.isSet(count) || parser.isSet(delay);
    o.dryRun = parser.isSet(dryRun);
    o.allanRecord = parser.value(record);
    o.allanTau0 = parser.value(tau0);
    o.allanTaus = parser.value(taus);
    o.allanColumn = parser.value(column);
    o.csv = parser.isSet(csv);
    o.allanOptionsGiven = parser.isSet(record) || parser.isSet(tau0) || parser.isSet(taus) ||
                          parser.isSet(column) || o.csv;

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) return Error("No command given: use read, write, dump or monitor");
    o.command = positional.front();
    o.arguments = positional.mid(1);
    ApplyUsbOptions(parser, o);
    if (const std::string error = CheckSimBoards(o.stack.simBoards); !error.empty())
        return Error(error);
    if (std::string error = ApplyLogOptions(parser, o); !error.empty()) return Error(error);
    result.status = ParseResult::Status::Run;
    return result;
}

}  // namespace gyro::cli
