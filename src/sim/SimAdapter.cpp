#include "sim/SimAdapter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>

#include "interface/usb/PipeInfo.h"

namespace gyro::sim {

namespace {

std::uint32_t PipeOf(const std::uint8_t* in, std::size_t inSize) {
    std::uint32_t pipe = 0;
    for (std::size_t i = 0; i < inSize && i < 4; ++i) pipe |= std::uint32_t{in[i]} << (8 * i);
    return pipe;
}

// Copies as much of `data` as fits into the caller's buffer.
bool Answer(std::span<const std::uint8_t> data, std::uint8_t* out, std::size_t outSize,
            std::uint32_t& bytesReturned) {
    const std::size_t n = std::min(data.size(), outSize);
    if (n > 0) std::memcpy(out, data.data(), n);
    bytesReturned = static_cast<std::uint32_t>(n);
    return true;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator)) parts.push_back(part);
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ParseHex16(const std::string& text, std::uint16_t& value) {
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.erase(0, 2);
    if (digits.empty() || digits.size() > 4) return false;
    if (!std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
        return false;
    value = static_cast<std::uint16_t>(std::stoul(digits, nullptr, 16));
    return true;
}

bool ParseRevision(const std::string& text, BoardSpec& spec) {
    const auto dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 2 != text.size() || dot > 3) return false;
    const std::string major = text.substr(0, dot);
    if (!std::all_of(major.begin(), major.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const char minor = text[dot + 1];
    if (minor < '0' || minor > '9') return false;
    const int m = std::stoi(major);
    if (m > 255) return false;
    spec.firmwareMajor = static_cast<std::uint8_t>(m);
    spec.firmwareMinor = static_cast<std::uint8_t>(minor - '0');
    return true;
}

}  // namespace

SimBoard& SimAdapter::addBoard(int position, const BoardSpec& spec) {
    boards_.at(static_cast<std::size_t>(position)) = std::make_unique<SimBoard>(spec, sensor_);
    return *boards_[static_cast<std::size_t>(position)];
}

SimBoard* SimAdapter::board(int position) {
    if (position < 0 || position >= kPositions) return nullptr;
    return boards_[static_cast<std::size_t>(position)].get();
}

void SimAdapter::unplug(int position) {
    if (SimBoard* b = board(position)) b->faults.unplugged = true;
}

void SimAdapter::setPlugged(int position, bool plugged) {
    if (SimBoard* b = board(position)) b->faults.unplugged = !plugged;
}

bool SimAdapter::plugged(int position) {
    const SimBoard* b = board(position);
    return b != nullptr && !b->faults.unplugged;
}

std::string SimAdapter::savePlugs() const {
    std::string text;
    for (int p = 0; p < kPositions; ++p) {
        const auto& b = boards_[static_cast<std::size_t>(p)];
        if (b && b->faults.unplugged) text += "unplugged " + std::to_string(p) + '\n';
    }
    return text;
}

void SimAdapter::loadPlugs(const std::string& text) {
    for (int p = 0; p < kPositions; ++p) setPlugged(p, true);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        int position = -1;
        if (words >> key >> position && key == "unplugged") setPlugged(position, false);
    }
}

usb::UsbDriver::Handle SimAdapter::open(const std::string& deviceName) {
    ++counters_.openAttempts;
    static constexpr std::string_view kPrefix = "Ezusb-";
    if (deviceName.size() != kPrefix.size() + 1 || deviceName.compare(0, kPrefix.size(), kPrefix))
        return 0;
    const int position = deviceName.back() - '0';
    SimBoard* b = board(position);
    if (b == nullptr || b->faults.unplugged) return 0;
    ++counters_.opens;
    const Handle handle = next_;
    next_ = next_ == std::numeric_limits<Handle>::max() ? 1 : next_ + 1;
    handles_[handle] = position;
    return handle;
}

void SimAdapter::close(Handle handle) {
    if (handles_.erase(handle) > 0) ++counters_.closes;
}

bool SimAdapter::request(Handle handle, std::uint32_t code, const std::uint8_t* in,
                         std::size_t inSize, std::uint8_t* out, std::size_t outSize,
                         std::uint32_t& bytesReturned) {
    ++counters_.requests;
    bytesReturned = 0;
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return false;
    SimBoard* b = board(it->second);
    if (b == nullptr || b->faults.unplugged) return false;
    if (b->faults.failingRequest == code) return false;

    switch (code) {
        case usb::request::GetDeviceDescriptor: {
            const auto d = DeviceDescriptor(b->spec);
            return Answer(d, out, outSize, bytesReturned);
        }
        case usb::request::GetStringDescriptor: {
            if (inSize < 1) return false;
            const auto d = StringDescriptor(b->spec, in[0]);
            if (d.empty()) return false;
            return Answer(d, out, outSize, bytesReturned);
        }
        case usb::request::GetPipeInfo: {
            if (b->faults.pipeInfoFails) return false;
            std::vector<usb::PipeEntry> pipes;
            for (const BoardEndpoint& e : BoardEndpoints(b->spec))
                pipes.push_back({e.maxPacket, e.address, 0, usb::PipeType::Bulk});
            const auto record = usb::BuildPipeInfoRecord({}, pipes);
            return Answer(record, out, outSize, bytesReturned);
        }
        case usb::request::BulkWrite:
            return bulk(*b, true, in, inSize, out, outSize, bytesReturned);
        case usb::request::BulkRead:
            return bulk(*b, false, in, inSize, out, outSize, bytesReturned);
        default:
            return false;
    }
}

bool SimAdapter::bulk(SimBoard& b, bool write, const std::uint8_t* in, std::size_t inSize,
                      std::uint8_t* out, std::size_t outSize, std::uint32_t& bytesReturned) {
    const std::uint32_t pipe = PipeOf(in, inSize);
    const auto endpoints = BoardEndpoints(b.spec);
    if (pipe >= endpoints.size()) return false;
    const std::uint8_t endpoint = endpoints[pipe].address;
    if (((endpoint & 0x80) != 0) == write) return false;  // wrong direction for this pipe

    const TransferFault& fault = write ? b.faults.bulkWrite : b.faults.bulkRead;
    const int done = write ? b.bulkWrites : b.bulkReads;
    const bool faulty = fault.kind != TransferFault::Kind::None && done >= fault.after;

    if (write) {
        if (faulty) {
            if (fault.kind == TransferFault::Kind::Timeout && endpoint == kCommandEndpoint)
                b.firmware.receive({out, outSize});
            return false;
        }
        if (endpoint == kCommandEndpoint) b.firmware.receive({out, outSize});
        ++b.bulkWrites;
        bytesReturned = static_cast<std::uint32_t>(outSize);
        return true;
    }
    if (faulty && fault.kind != TransferFault::Kind::Short) {
        if (fault.kind == TransferFault::Kind::Fail) b.firmware.discardReply();
        return false;
    }
    // Nothing to collect: the read waits until the driver gives up.
    if (endpoint != kReplyEndpoint || b.firmware.replyPending() == 0) return false;
    bytesReturned = static_cast<std::uint32_t>(b.firmware.collect({out, outSize}));
    if (faulty && bytesReturned > 0) --bytesReturned;
    ++b.bulkReads;
    return true;
}

std::vector<SimBoardChoice> ParseSimBoards(const std::string& text, std::uint16_t vendorId,
                                           std::string& error) {
    std::vector<SimBoardChoice> boards;
    error.clear();
    // A long text is quoted by its start only.
    auto quoted = [](const std::string& t) {
        constexpr std::size_t kShown = 40;
        return "\"" + (t.size() > kShown ? t.substr(0, kShown) + "..." : t) + "\"";
    };
    auto bad = [&](const std::string& item, const std::string& why) {
        error = "Simulated boards " + quoted(text) + ": " + quoted(item) + " " + why +
                " (expected POSITION:TYPE[:SPEED[:REVISION]], e.g. 0:osprey:high)";
        return std::vector<SimBoardChoice>{};
    };
    if (text.empty()) return boards;
    if (std::count(text.begin(), text.end(), ',') >= SimAdapter::kPositions)
        return bad(text, "names more than " + std::to_string(SimAdapter::kPositions) + " boards");
    std::array<bool, SimAdapter::kPositions> taken{};
    for (const std::string& item : Split(text, ',')) {
        const auto fields = Split(item, ':');
        if (fields.size() < 2 || fields.size() > 4) return bad(item, "has the wrong fields");
        if (fields[0].size() != 1 || fields[0][0] < '0' || fields[0][0] > '3')
            return bad(item, "needs a position 0-3");
        SimBoardChoice choice;
        choice.position = fields[0][0] - '0';
        if (taken[static_cast<std::size_t>(choice.position)])
            return bad(item, "uses a position twice");
        taken[static_cast<std::size_t>(choice.position)] = true;

        const std::string type = Lower(fields[1]);
        std::uint16_t product = 0;
        if (type == "osprey") {
            choice.spec = OspreyBoard();
        } else if (type == "tanager") {
            choice.spec = TanagerBoard();
        } else if (ParseHex16(type, product)) {
            choice.spec = OspreyBoard();
            choice.spec.productId = product;
            choice.spec.descriptor2 = "USB Device " + fields[1];
        } else {
            return bad(item, "names no board type (osprey, tanager or a hex product ID)");
        }
        if (fields.size() >= 3) {
            const std::string speed = Lower(fields[2]);
            if (speed == "high")
                choice.spec.highSpeed = true;
            else if (speed == "full")
                choice.spec.highSpeed = false;
            else
                return bad(item, "needs speed high or full");
        }
        if (fields.size() == 4 && !ParseRevision(fields[3], choice.spec))
            return bad(item, "needs a revision such as 2.5");
        choice.spec.vendorId = vendorId;
        boards.push_back(choice);
    }
    return boards;
}

}  // namespace gyro::sim
