#include "cli/CliOptions.h"

#include <QCommandLineParser>
#include <array>

#include "cli/UsbCommands.h"
#include "core/Trace.h"

namespace gyro::cli {

namespace {

struct NamedValue {
    const char* name;
    unsigned value;
};

constexpr std::array<NamedValue, 3> kInterfaces{{
    {"none", 0},
    {"parallel", 1},
    {"usb", 2},
}};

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
    bool ok = false;
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(2);
        if (digits.isEmpty() || digits.startsWith('+') || digits.startsWith('-')) return false;
        value = digits.toLongLong(&ok, 16);
    } else {
        if (t.startsWith('+')) return false;
        value = t.toLongLong(&ok, 10);
    }
    return ok;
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
        "  monitor [--count N] [--delay MS] the five outputs scaled, one CSV row per pass");
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption interface(
        "interface", "The interface: parallel, usb or none (default: from the settings file).",
        "parallel|usb|none");
    const QCommandLineOption port("port",
                                  "Parallel port base address, 0x-hex or decimal (default: from "
                                  "the settings file, else 0x378).",
                                  "ADDR");
    const QCommandLineOption json("json", "Print register reads as JSON.");
    const QCommandLineOption config("config", "The settings file (default: ./CommPort.cfg).",
                                    "FILE");
    const QCommandLineOption count("count", "monitor: number of passes (0: until interrupted).",
                                   "N");
    const QCommandLineOption delay("delay", "monitor: pause between passes in ms.", "MS");
    parser.addOptions({help, interface, port, json, config, count, delay});
    AddUsbOptions(parser);
    parser.addPositionalArgument("command", "read, write, dump or monitor.");
    parser.addPositionalArgument("arguments", "The command's arguments.", "[arguments...]");

    // The simulator and trace options are read as the windowed program reads them.
    CliOptions shared;
    std::vector<std::string> words, rest;
    for (const QString& a : arguments) words.push_back(a.toStdString());
    if (std::string error = app::TakeSimOptions(words, shared.stack, shared.trace, rest);
        !error.empty())
        return Error(std::move(error));
    QStringList args{"gyroeval-cli"};
    for (const std::string& a : rest) args << QString::fromStdString(a);
    if (!parser.parse(args)) return Error(parser.errorText().toStdString());

    ParseResult result;
    if (parser.isSet(help)) {
        result.status = ParseResult::Status::Help;
        // Without an application object the parser cannot know the program's name.
        result.text =
            parser.helpText()
                .replace(QStringLiteral("<executable_name>"), QStringLiteral("gyroeval-cli"))
                .toStdString() +
            "\n" + app::kSimOptionsHelp;
        return result;
    }
    CliOptions& o = result.options;
    o = std::move(shared);
    o.stack.fallbackPortAddress = app::kDefaultPortAddress;
    o.json = parser.isSet(json);
    if (parser.isSet(config)) o.stack.configFile = parser.value(config).toStdString();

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
    if (parser.isSet(count)) {
        bool ok = false;
        o.count = parser.value(count).toInt(&ok, 10);
        if (!ok || o.count < 0)
            return Error("Bad count '" + parser.value(count).toStdString() +
                         "': give 0 or more passes");
    }
    if (parser.isSet(delay)) {
        bool ok = false;
        o.delayMs = parser.value(delay).toDouble(&ok);
        if (!ok || o.delayMs < 0 || o.delayMs > 60000)
            return Error("Bad delay '" + parser.value(delay).toStdString() +
                         "': give 0 to 60000 milliseconds");
    }
    o.monitorOptionsGiven = parser.isSet(count) || parser.isSet(delay);

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) return Error("No command given: use read, write, dump or monitor");
    o.command = positional.front();
    o.arguments = positional.mid(1);
    ApplyUsbOptions(parser, o);
    result.status = ParseResult::Status::Run;
    return result;
}

}  // namespace gyro::cli
