#include "sim/SimSensor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>

#include "core/FileReplace.h"
#include "sim/SimBench.h"

namespace gyro::sim {

namespace {

// ---------------------------------------------------------------------------
// Register layout

enum class Kind { ReadOnly, Writable, Angle, OneByte, Sleep, Command };

struct RegDef {
    std::uint8_t address;
    Kind kind;
    std::uint16_t writeMask;
    std::uint16_t factory;
    bool flashed;
};

// Every register the part decodes. Flashed registers are restored from flash at
// power-up; the factory column is what a part ships with.
constexpr RegDef kRegisters[] = {
    {addr::Endurance, Kind::ReadOnly, 0, 0, false},
    {addr::Supply_Out, Kind::ReadOnly, 0, 0, false},
    {addr::Gyro_Out, Kind::ReadOnly, 0, 0, false},
    {addr::Aux_ADC, Kind::ReadOnly, 0, 0, false},
    {addr::Temp_Out, Kind::ReadOnly, 0, 0, false},
    {addr::ANGL_OUT, Kind::Angle, 0x3FFF, 0, false},
    {addr::GYRO_OFST, Kind::Writable, 0x0FFF, 0x0000, true},
    {addr::GYRO_SCALE, Kind::Writable, 0x0FFF, 0x0800, true},
    {addr::Alm_Mag1, Kind::Writable, 0xFFFF, 0x0000, true},
    {addr::Alm_Mag2, Kind::Writable, 0xFFFF, 0x0000, true},
    {addr::Alm_Smpl1, Kind::Writable, 0x00FF, 0x0000, true},
    {addr::Alm_Smpl2, Kind::Writable, 0x00FF, 0x0000, true},
    {addr::Alm_Ctrl, Kind::Writable, 0xFFFF, 0x0000, true},
    {addr::Aux_DAC, Kind::Writable, 0x0FFF, 0x0000, true},
    {addr::Gpio_Ctrl, Kind::Writable, 0x03FF, 0x0000, true},
    {addr::Msc_Ctrl, Kind::Writable, 0x0FFF, 0x0000, true},
    {addr::Smpl_Prd, Kind::OneByte, 0x00FF, 0x0001, true},   // 256 SPS
    {addr::Sens_Avg, Kind::Writable, 0x07FF, 0x0402, true},  // 320 deg/s, 4 taps, 50 Hz
    {addr::Pwr_Mde, Kind::Sleep, 0x00FF, 0x0000, false},
    {addr::Status, Kind::ReadOnly, 0, 0, false},
    {addr::Command, Kind::Command, 0x00FF, 0, false},
    {addr::CalWord, Kind::Writable, 0xFFFF, 0x0000, true},
    {addr::LOT_ID1, Kind::ReadOnly, 0, 0, false},
    {addr::LOT_ID2, Kind::ReadOnly, 0, 0, false},
    {addr::Prod_ID, Kind::ReadOnly, 0, 0, false},
    {addr::Serial_Num, Kind::ReadOnly, 0, 0, false},
};

const RegDef* findRegister(std::uint8_t evenAddress) {
    for (const RegDef& d : kRegisters)
        if (d.address == evenAddress) return &d;
    return nullptr;
}

constexpr std::uint8_t kOutputs[] = {addr::Supply_Out, addr::Gyro_Out, addr::Aux_ADC,
                                     addr::Temp_Out, addr::ANGL_OUT};

bool isOutput(std::uint8_t evenAddress) {
    return std::find(std::begin(kOutputs), std::end(kOutputs), evenAddress) != std::end(kOutputs);
}

// Self-test bit of Msc_Ctrl; a transient, never kept in flash.
constexpr std::uint16_t kSelfTestBit = 0x0100;
constexpr std::uint16_t kNewData = 0x8000;
constexpr std::uint16_t kErrorFlag = 0x4000;

// Output scales.
constexpr double kOffsetLsb = 0.018315;
constexpr double kAngleLsb = 0.03663;
constexpr double kTempLsb = 0.1454139;
constexpr double kTempRef = 25.0;
constexpr double kSupplyLsb = 0.00183;
constexpr double kAuxLsb = 0.000611;
constexpr double kDacFullScale = 2.5;
constexpr double kSupplyLowLimit = 4.75;
constexpr double kSupplyHighLimit = 5.25;
constexpr double kAngleWrap = 16384 * kAngleLsb;

// Longest run of samples worked out one by one when a frame arrives after a
// long gap; older samples are stepped over in one go.
constexpr std::uint64_t kMaxCatchUp = 4096;

// Bias instability: Gauss-Markov terms with time constants from 1 s to 1e4 s.
constexpr double kGmRatio = 3.1622776601683795;  // sqrt(10)

double samplePeriodOf(std::uint16_t smplPrd) {
    smplPrd &= 0xFF;
    if (smplPrd == 0) return 1.0 / 2048.0;  // the part's fastest setting
    const double base = (smplPrd & 0x80) ? 0.06054 : 0.001953;
    return ((smplPrd & 0x7F) + 1) * base;
}

std::int32_t signExtend(std::uint32_t value, int width) {
    const std::uint32_t m = 1u << (width - 1);
    value &= (1u << width) - 1;
    return static_cast<std::int32_t>(value & (m - 1)) - static_cast<std::int32_t>(value & m);
}

std::int32_t clampCode(double value, std::int32_t lo, std::int32_t hi, bool* clipped = nullptr) {
    const double r = std::nearbyint(value);
    if (r < lo || r > hi) {
        if (clipped) *clipped = true;
        return r < lo ? lo : hi;
    }
    return static_cast<std::int32_t>(r);
}

// ---------------------------------------------------------------------------
// Random numbers: xoshiro256** seeded by splitmix64, so the stream is the same
// on every platform and standard library.

std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

std::uint64_t nextRandom(std::array<std::uint64_t, 4>& s) {
    const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

// ---------------------------------------------------------------------------
// Text form of the saved state and the flash file

std::string hexDouble(double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::hex);
    return std::string(buf, res.ptr);
}

bool parseDouble(const std::string& text, double& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    bool negative = false;
    if (first != last && *first == '-') {
        negative = true;
        ++first;
    }
    double v = 0.0;
    auto res = std::from_chars(first, last, v, std::chars_format::hex);
    if (res.ec != std::errc() || res.ptr != last) return false;
    out = negative ? -v : v;
    return true;
}

template <typename T>
bool parseUnsigned(const std::string& text, T& out, int base = 16) {
    std::uint64_t v = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
    if (v > static_cast<std::uint64_t>(static_cast<T>(~T{}))) return false;
    out = static_cast<T>(v);
    return true;
}

std::string hex(std::uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
    return buf;
}

// The rate profile in the state file: "still", "constant R", "sine A F" or
// "steps SECONDS N R1 .. RN", numbers in the exact hexadecimal form.
std::string profileText(const RateProfile& p) {
    switch (p.kind) {
        case RateProfile::Kind::Still:
            break;
        case RateProfile::Kind::Constant:
            return "constant " + hexDouble(p.rate);
        case RateProfile::Kind::Sine:
            return "sine " + hexDouble(p.amplitude) + ' ' + hexDouble(p.frequency);
        case RateProfile::Kind::Steps: {
            std::string text =
                "steps " + hexDouble(p.stepSeconds) + ' ' + std::to_string(p.steps.size());
            for (double r : p.steps) text += ' ' + hexDouble(r);
            return text;
        }
    }
    return "still";
}

constexpr std::size_t kMaxSteps = 1000;

bool parseProfile(std::istringstream& in, RateProfile& out) {
    std::string kind, a, b;
    if (!(in >> kind)) return false;
    RateProfile p;
    if (kind == "still") {
        p.kind = RateProfile::Kind::Still;
    } else if (kind == "constant") {
        p.kind = RateProfile::Kind::Constant;
        if (!(in >> a) || !parseDouble(a, p.rate)) return false;
    } else if (kind == "sine") {
        p.kind = RateProfile::Kind::Sine;
        if (!(in >> a >> b) || !parseDouble(a, p.amplitude) || !parseDouble(b, p.frequency))
            return false;
    } else if (kind == "steps") {
        p.kind = RateProfile::Kind::Steps;
        std::size_t n = 0;
        if (!(in >> a >> n) || !parseDouble(a, p.stepSeconds) || n == 0 || n > kMaxSteps)
            return false;
        p.steps.assign(n, 0.0);
        for (double& r : p.steps)
            if (!(in >> a) || !parseDouble(a, r)) return false;
    } else {
        return false;
    }
    out = std::move(p);
    return true;
}

constexpr const char* kStateHeader = "gyro-sim-state";
constexpr const char* kFlashHeader = "gyro-sim-flash";

}  // namespace

// ---------------------------------------------------------------------------

SensorOptions idealOptions(std::uint64_t seed) {
    SensorOptions o;
    o.seed = seed;
    o.whiteNoiseDensity = 0.0;
    o.biasInstability = 0.0;
    o.rateRandomWalk = 0.0;
    o.turnOnBiasSigma = 0.0;
    o.biasTempCoeff = 0.0;
    o.biasTempCoeff2 = 0.0;
    o.scaleFactorError = 0.0;
    o.scaleFactorTempCoeff = 0.0;
    o.selfHeating = 0.0;
    o.tempDriftAmplitude = 0.0;
    o.tempNoise = 0.0;
    o.supplyNoise = 0.0;
    o.auxNoise = 0.0;
    return o;
}

SimSensor::SimSensor(Clock& clock, SensorOptions options)
    : clock_(clock), options_(std::move(options)) {
    std::uint64_t x = options_.seed;
    for (auto& w : state_.rng) w = splitmix(x);
    resetBench();
    for (const RegDef& d : kRegisters)
        if (d.flashed) state_.flash[d.address / 2] = d.factory;
    if (!options_.flashFile.empty()) loadFlashFile();
    powerUp();
}

void SimSensor::powerUp() {
    State& s = state_;
    s.regs.fill(0);
    for (const RegDef& d : kRegisters)
        if (d.flashed) reg(d.address) = s.flash[d.address / 2];
    reg(addr::Endurance) = s.flash[addr::Endurance / 2];

    // Identity of this particular part, fixed by the seed.
    std::uint64_t id = options_.seed ^ 0x5EED1D5EED1Dull;
    reg(addr::LOT_ID1) = static_cast<std::uint16_t>(splitmix(id));
    reg(addr::LOT_ID2) = static_cast<std::uint16_t>(splitmix(id));
    reg(addr::Serial_Num) = static_cast<std::uint16_t>(splitmix(id));
    reg(addr::Prod_ID) = static_cast<std::uint16_t>(options_.model);

    const double now = clock_.now();
    s.miso = 0;
    s.latchedStatus = 0;
    s.conditionStatus = 0;
    s.powerOnTime = now;
    s.epoch = now;
    s.sinceEpoch = 0;
    s.sleeping = false;
    s.sleepUntil = now;
    s.dacVolts = reg(addr::Aux_DAC) / 4095.0 * kDacFullScale;

    s.turnOnBias = options_.turnOnBiasSigma * gaussian();
    const double sigma =
        options_.biasInstability / 3600.0 * std::sqrt(std::log(kGmRatio) / std::numbers::pi);
    for (double& g : s.gaussMarkov) g = sigma * gaussian();  // start in the stationary state
    s.randomWalk = 0.0;
    s.bandLimited = 0.0;
    s.theta = 0.0;
    s.lastRate = 0.0;
    s.rateHistory.clear();
    s.sourceHistory.clear();
}

void SimSensor::resetBench() {
    state_.absence = Absence::None;
    state_.supplyLow = false;
    state_.selfTestFault = false;
    state_.profile = options_.profile;
    state_.ambientTemp = options_.ambientTemp;
    state_.supplyVolts = options_.supplyVolts;
}

void SimSensor::powerCycle() {
    powerUp();
}

double SimSensor::gaussian() {
    // Box-Muller on two 53-bit uniforms in (0, 1].
    const double u1 = static_cast<double>((nextRandom(state_.rng) >> 11) + 1) * 0x1.0p-53;
    const double u2 = static_cast<double>(nextRandom(state_.rng) >> 11) * 0x1.0p-53;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

// ---------------------------------------------------------------------------
// Frames

std::uint16_t SimSensor::pendingMiso() const {
    switch (state_.absence) {
        case Absence::MisoHigh:
            return 0xFFFF;
        case Absence::MisoLow:
            return 0x0000;
        case Absence::None:
            break;
    }
    if (asleep()) return 0xFFFF;  // MISO floats high while the part sleeps
    return state_.miso;
}

std::uint16_t SimSensor::transfer(std::uint16_t mosi) {
    const std::uint16_t r = pendingMiso();
    completeFrame(mosi);
    return r;
}

void SimSensor::completeFrame(std::uint16_t mosi) {
    if (state_.absence != Absence::None) return;
    catchUp();
    if (state_.sleeping) return;
    const auto address = static_cast<std::uint8_t>((mosi >> 8) & 0x7F);
    if (mosi & 0x8000) {
        state_.miso = 0;
        writeByte(address, static_cast<std::uint8_t>(mosi & 0xFF));
    } else {
        state_.miso = readWord(address & 0x7E);
    }
}

std::uint16_t SimSensor::readWord(std::uint8_t evenAddress) {
    const RegDef* d = findRegister(evenAddress);
    if (!d || d->kind == Kind::Command) return 0;
    if (evenAddress == addr::Status) {
        const std::uint16_t s = state_.latchedStatus | state_.conditionStatus;
        state_.latchedStatus = 0;
        return s;
    }
    const std::uint16_t w = reg(evenAddress);
    if (isOutput(evenAddress)) reg(evenAddress) = w & ~kNewData;
    return w;
}

void SimSensor::writeByte(std::uint8_t address, std::uint8_t data) {
    const auto even = static_cast<std::uint8_t>(address & 0x7E);
    const bool high = address & 1;
    const RegDef* d = findRegister(even);
    if (!d) {
        state_.latchedStatus |= status::SpiWrite;
        return;
    }
    switch (d->kind) {
        case Kind::ReadOnly:
            return;
        case Kind::Command:
            if (!high) runCommand(data);
            return;
        case Kind::Sleep:
            if (!high && data != 0) {
                reg(even) = data;
                state_.sleeping = true;
                state_.sleepUntil = clock_.now() + data * 0.5;
                state_.miso = 0;
            }
            return;
        case Kind::OneByte:
            if (high) return;
            break;
        case Kind::Writable:
        case Kind::Angle:
            break;
    }
    const std::uint16_t old = reg(even);
    const std::uint16_t word = high ? static_cast<std::uint16_t>((old & 0x00FF) | (data << 8))
                                    : static_cast<std::uint16_t>((old & 0xFF00) | data);
    reg(even) = word & d->writeMask;
    onRegisterWritten(even, old);
}

void SimSensor::onRegisterWritten(std::uint8_t evenAddress, std::uint16_t old) {
    if (evenAddress == addr::ANGL_OUT) {
        state_.theta = (reg(addr::ANGL_OUT) & 0x3FFF) * kAngleLsb;
    } else if (evenAddress == addr::Smpl_Prd) {
        // Samples so far ran at the old period; the new one starts from the last.
        state_.epoch += static_cast<double>(state_.sinceEpoch) * samplePeriodOf(old);
        state_.sinceEpoch = 0;
    }
}

void SimSensor::runCommand(std::uint8_t code) {
    State& s = state_;
    if (code & command::FactoryRestore) {
        reg(addr::GYRO_OFST) = findRegister(addr::GYRO_OFST)->factory;
        reg(addr::GYRO_SCALE) = findRegister(addr::GYRO_SCALE)->factory;
    }
    if ((code & command::AutoNull) && !s.rateHistory.empty()) {
        double sum = 0.0;
        for (double r : s.rateHistory) sum += r;
        const double mean = sum / static_cast<double>(s.rateHistory.size());
        const std::int32_t ofst = clampCode(-mean / kOffsetLsb, -2048, 2047);
        reg(addr::GYRO_OFST) = static_cast<std::uint16_t>(ofst) & 0x0FFF;
    }
    if (code & command::LatchDac) s.dacVolts = reg(addr::Aux_DAC) / 4095.0 * kDacFullScale;
    if (code & command::FlashUpdate) flashUpdate();
}

void SimSensor::flashUpdate() {
    State& s = state_;
    for (const RegDef& d : kRegisters)
        if (d.flashed) s.flash[d.address / 2] = reg(d.address);
    s.flash[addr::Msc_Ctrl / 2] &= ~kSelfTestBit;
    s.flash[addr::Endurance / 2]++;
    reg(addr::Endurance) = s.flash[addr::Endurance / 2];
    if (!options_.flashFile.empty() && !saveFlashFile())
        s.latchedStatus |= status::ControlWriteFail;
}

// ---------------------------------------------------------------------------
// Sampling

double SimSensor::samplePeriod() const {
    return samplePeriodOf(reg(addr::Smpl_Prd));
}

bool SimSensor::lowPowerMode() const {
    return (reg(addr::Smpl_Prd) & 0xFF) > 9;
}

bool SimSensor::asleep() const {
    return state_.sleeping && clock_.now() < state_.sleepUntil;
}

void SimSensor::catchUp() {
    State& s = state_;
    const double now = clock_.now();
    if (s.sleeping) {
        if (now < s.sleepUntil) return;
        s.sleeping = false;
        reg(addr::Pwr_Mde) = 0;
        s.epoch = s.sleepUntil;
        s.sinceEpoch = 0;
    }
    const double period = samplePeriod();
    const double elapsed = (now - s.epoch) / period + 1e-9;
    if (elapsed < 1.0) return;
    const auto due = static_cast<std::uint64_t>(elapsed);
    if (due <= s.sinceEpoch) return;
    std::uint64_t count = due - s.sinceEpoch;
    if (count > kMaxCatchUp) {
        skipSamples(count - kMaxCatchUp, period);
        s.sinceEpoch += count - kMaxCatchUp;
        count = kMaxCatchUp;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        ++s.sinceEpoch;
        generateSample(s.epoch + static_cast<double>(s.sinceEpoch) * period, period);
    }
}

double SimSensor::temperature(double t) const {
    const double age = std::max(0.0, t - state_.powerOnTime);
    double temp = state_.ambientTemp;
    if (options_.selfHeatingTau > 0)
        temp += options_.selfHeating * (1.0 - std::exp(-age / options_.selfHeatingTau));
    if (options_.tempDriftPeriod > 0)
        temp += options_.tempDriftAmplitude *
                std::sin(2.0 * std::numbers::pi * age / options_.tempDriftPeriod);
    return temp;
}

double SimSensor::trueRate(double t) const {
    const RateProfile& p = state_.profile;
    switch (p.kind) {
        case RateProfile::Kind::Still:
            return 0.0;
        case RateProfile::Kind::Constant:
            return p.rate;
        case RateProfile::Kind::Sine:
            return p.amplitude * std::sin(2.0 * std::numbers::pi * p.frequency * t);
        case RateProfile::Kind::Steps: {
            if (p.steps.empty() || !(p.stepSeconds > 0)) return 0.0;
            const double n = std::floor(t / p.stepSeconds);
            const double cycle = static_cast<double>(p.steps.size());
            return p.steps[static_cast<std::size_t>(n - cycle * std::floor(n / cycle))];
        }
    }
    return 0.0;
}

double SimSensor::gyroLsb() const {
    const unsigned range = (reg(addr::Sens_Avg) >> 8) & 7;
    if (range & 4) return 0.07326;
    if (range & 2) return 0.03663;
    if (range & 1) return 0.018315;
    return 0.07326;  // no range selected: the part stays at its widest
}

void SimSensor::skipSamples(std::uint64_t count, double dt) {
    State& s = state_;
    const double span = static_cast<double>(count) * dt;
    const double sigma =
        options_.biasInstability / 3600.0 * std::sqrt(std::log(kGmRatio) / std::numbers::pi);
    double tau = 1.0;
    for (double& g : s.gaussMarkov) {
        const double phi = std::exp(-span / tau);
        g = phi * g + sigma * std::sqrt(1.0 - phi * phi) * gaussian();
        tau *= kGmRatio;
    }
    s.randomWalk += options_.rateRandomWalk * std::sqrt(span) * gaussian();
    s.theta = std::fmod(s.theta + s.lastRate * span, kAngleWrap);
    if (s.theta < 0) s.theta += kAngleWrap;
    s.samples += count;
}

void SimSensor::generateSample(double t, double dt) {
    State& s = state_;
    const double fs = 1.0 / dt;
    const double temp = temperature(t);
    const double dT = temp - kTempRef;

    // Bias: turn-on value, temperature terms, flicker and rate random walk.
    const double sigma =
        options_.biasInstability / 3600.0 * std::sqrt(std::log(kGmRatio) / std::numbers::pi);
    double tau = 1.0, flicker = 0.0;
    for (double& g : s.gaussMarkov) {
        const double phi = std::exp(-dt / tau);
        g = phi * g + sigma * std::sqrt(1.0 - phi * phi) * gaussian();
        flicker += g;
        tau *= kGmRatio;
    }
    s.randomWalk += options_.rateRandomWalk * std::sqrt(dt) * gaussian();
    const double bias = s.turnOnBias + options_.biasTempCoeff * dT +
                        options_.biasTempCoeff2 * dT * dT + flicker + s.randomWalk;

    // White rate noise through the analog bandwidth (50 or 300 Hz).
    const std::uint16_t sensAvg = reg(addr::Sens_Avg);
    const double cutoff = (sensAvg & 0x80) ? 300.0 : 50.0;
    const double a = std::exp(-2.0 * std::numbers::pi * cutoff * dt);
    const double white = options_.whiteNoiseDensity * std::sqrt(fs) * gaussian();
    s.bandLimited = a * s.bandLimited + (1.0 - a) * white;

    const bool selfTest = reg(addr::Msc_Ctrl) & kSelfTestBit;
    const double deflection = (selfTest && !s.selfTestFault) ? options_.selfTestDeflection : 0.0;
    const double sf = 1.0 + options_.scaleFactorError + options_.scaleFactorTempCoeff * dT;
    double sensed = sf * trueRate(t) + bias + s.bandLimited + deflection;

    const double lsb = gyroLsb();
    bool overRange = false;
    const double fullScale = 8192 * lsb;
    if (std::abs(sensed) > fullScale) {
        overRange = true;
        sensed = std::clamp(sensed, -fullScale, fullScale);
    }

    // Gain, moving average of 2^N taps, then the offset register.
    const double gain = (reg(addr::GYRO_SCALE) & 0x0FFF) / 2048.0;
    s.rateHistory.push_back(gain * sensed);
    if (s.rateHistory.size() > kHistory) s.rateHistory.erase(s.rateHistory.begin());
    const std::size_t taps =
        std::min<std::size_t>(std::size_t{1} << (sensAvg & 7), s.rateHistory.size());
    double sum = 0.0;
    for (std::size_t i = s.rateHistory.size() - taps; i < s.rateHistory.size(); ++i)
        sum += s.rateHistory[i];
    const double offset = signExtend(reg(addr::GYRO_OFST), 12) * kOffsetLsb;
    const double rate = sum / static_cast<double>(taps) + offset;
    const std::int32_t gyroCode = clampCode(rate / lsb, -8192, 8191, &overRange);

    s.theta = std::fmod(s.theta + rate * dt, kAngleWrap);
    if (s.theta < 0) s.theta += kAngleWrap;
    s.lastRate = rate;

    // Supply, temperature and the DAC-to-ADC loop-back.
    const double supply = (s.supplyLow ? options_.lowSupplyVolts : s.supplyVolts) +
                          options_.supplyNoise * gaussian();
    const double tempRead = temp + options_.tempNoise * gaussian();
    const double aux = s.dacVolts + options_.auxNoise * gaussian();
    const std::int32_t supplyCode = clampCode(supply / kSupplyLsb, 0, 4095);
    const std::int32_t tempCode = clampCode((tempRead - kTempRef) / kTempLsb, -2048, 2047);
    const std::int32_t auxCode = clampCode(aux / kAuxLsb, 0, 4095);
    const auto angleCode = static_cast<std::int32_t>(s.theta / kAngleLsb) & 0x3FFF;

    s.sourceHistory.push_back({supplyCode, gyroCode, auxCode, tempCode});
    if (s.sourceHistory.size() > kHistory) s.sourceHistory.erase(s.sourceHistory.begin());

    std::uint16_t cond = 0;
    if (supply < kSupplyLowLimit) cond |= status::SupplyLow;
    if (supply > kSupplyHighLimit) cond |= status::SupplyHigh;
    if (selfTest && s.selfTestFault) cond |= status::SelfTestFail;
    s.conditionStatus = cond;
    if (overRange) s.latchedStatus |= status::GyroOverRange;
    evaluateAlarms();

    setOutput(addr::Supply_Out, static_cast<std::uint16_t>(supplyCode), 0x0FFF);
    setOutput(addr::Gyro_Out, static_cast<std::uint16_t>(gyroCode), 0x3FFF);
    setOutput(addr::Aux_ADC, static_cast<std::uint16_t>(auxCode), 0x0FFF);
    setOutput(addr::Temp_Out, static_cast<std::uint16_t>(tempCode), 0x0FFF);
    setOutput(addr::ANGL_OUT, static_cast<std::uint16_t>(angleCode), 0x3FFF);
    ++s.samples;
}

void SimSensor::setOutput(std::uint8_t evenAddress, std::uint16_t data, std::uint16_t mask) {
    const bool error = (state_.latchedStatus | state_.conditionStatus) != 0;
    reg(evenAddress) =
        static_cast<std::uint16_t>(kNewData | (error ? kErrorFlag : 0) | (data & mask));
}

void SimSensor::evaluateAlarms() {
    struct Source {
        std::int32_t SourceSample::*field;
        int width;
        bool isSigned;
    };
    // Alm_Ctrl source codes 0-7.
    static constexpr Source kNone{nullptr, 0, false};
    static constexpr Source kSupply{&SourceSample::supply, 12, false};
    static constexpr Source kGyro{&SourceSample::gyro, 14, true};
    static constexpr Source kAux{&SourceSample::aux, 12, false};
    static constexpr Source kTemp{&SourceSample::temp, 12, true};
    static constexpr Source kSources[8] = {kNone, kSupply, kGyro, kSupply,
                                           kGyro, kAux,    kTemp, kNone};
    struct Alarm {
        int shift;
        std::uint8_t mag, smpl;
        std::uint16_t flag;
    };
    static constexpr Alarm kAlarms[2] = {{8, addr::Alm_Mag1, addr::Alm_Smpl1, status::Alarm1},
                                         {12, addr::Alm_Mag2, addr::Alm_Smpl2, status::Alarm2}};

    const std::uint16_t ctrl = reg(addr::Alm_Ctrl);
    const auto& hist = state_.sourceHistory;
    for (const Alarm& alarm : kAlarms) {
        const Source& src = kSources[(ctrl >> alarm.shift) & 7];
        if (!src.field || hist.empty()) continue;
        const bool rateOfChange = (ctrl >> (alarm.shift + 3)) & 1;
        const std::uint16_t mag = reg(alarm.mag);
        const std::int32_t level = src.isSigned
                                       ? signExtend(mag, src.width)
                                       : static_cast<std::int32_t>(mag & ((1u << src.width) - 1));
        const std::size_t n =
            std::min<std::size_t>(std::max<std::size_t>(1, reg(alarm.smpl) & 0xFF), hist.size());
        double value = 0.0;
        if (rateOfChange) {
            // Change over the last n samples.
            const std::size_t back = hist.size() > n ? hist.size() - 1 - n : 0;
            value = hist.back().*src.field - hist[back].*src.field;
        } else {
            for (std::size_t i = hist.size() - n; i < hist.size(); ++i) value += hist[i].*src.field;
            value /= static_cast<double>(n);
        }
        const bool greater = mag & 0x8000;
        if (greater ? value > level : value < level) state_.conditionStatus |= alarm.flag;
    }
}

// ---------------------------------------------------------------------------
// Test access

std::uint16_t SimSensor::peek(std::uint8_t evenAddress) const {
    evenAddress &= 0x7E;
    if (evenAddress == addr::Status) return state_.latchedStatus | state_.conditionStatus;
    return reg(evenAddress);
}

void SimSensor::poke(std::uint8_t evenAddress, std::uint16_t word) {
    evenAddress &= 0x7E;
    if (evenAddress == addr::Status) {
        state_.latchedStatus = word;
        return;
    }
    const std::uint16_t old = reg(evenAddress);
    reg(evenAddress) = word;
    onRegisterWritten(evenAddress, old);
}

std::uint16_t SimSensor::flashWord(std::uint8_t evenAddress) const {
    return state_.flash[(evenAddress & 0x7E) / 2];
}

// ---------------------------------------------------------------------------
// Flash file

bool SimSensor::loadFlashFile() {
    std::ifstream in(options_.flashFile);
    if (!in) return false;
    std::string header;
    int version = 0;
    if (!(in >> header >> version) || header != kFlashHeader) return false;
    auto flash = state_.flash;
    std::string a, w;
    while (in >> a >> w) {
        std::uint8_t address = 0;
        std::uint16_t word = 0;
        if (!parseUnsigned(a, address) || !parseUnsigned(w, word)) return false;
        const RegDef* d = findRegister(address);
        if (address == addr::Endurance || (d && d->flashed)) flash[address / 2] = word;
    }
    state_.flash = flash;
    return true;
}

bool SimSensor::saveFlashFile() const {
    std::ostringstream out;
    out << kFlashHeader << " 1\n";
    out << hex(addr::Endurance) << ' ' << hex(state_.flash[0]) << '\n';
    for (const RegDef& d : kRegisters)
        if (d.flashed) out << hex(d.address) << ' ' << hex(state_.flash[d.address / 2]) << '\n';
    // A failed write never leaves half a flash behind.
    return ReplaceFileContents(options_.flashFile, out.str());
}

// ---------------------------------------------------------------------------
// Saved state: one "key values..." line per item; unknown keys are skipped so
// a newer file still loads.

std::string SimSensor::saveState() const {
    const State& s = state_;
    std::ostringstream out;
    out << kStateHeader << " 1\n";
    for (int i = 0; i < kRegisterWords; ++i)
        if (s.regs[i]) out << "reg " << hex(2 * i) << ' ' << hex(s.regs[i]) << '\n';
    for (int i = 0; i < kRegisterWords; ++i)
        if (s.flash[i]) out << "flash " << hex(2 * i) << ' ' << hex(s.flash[i]) << '\n';
    out << "miso " << hex(s.miso) << '\n';
    out << "latched " << hex(s.latchedStatus) << '\n';
    out << "condition " << hex(s.conditionStatus) << '\n';
    out << "absent "
        << (s.absence == Absence::MisoHigh  ? "high"
            : s.absence == Absence::MisoLow ? "low"
                                            : "none")
        << '\n';
    out << "supplyLow " << (s.supplyLow ? 1 : 0) << '\n';
    out << "selfTestFault " << (s.selfTestFault ? 1 : 0) << '\n';
    out << "profile " << profileText(s.profile) << '\n';
    out << "ambient " << hexDouble(s.ambientTemp) << '\n';
    out << "supply " << hexDouble(s.supplyVolts) << '\n';
    out << "powerOn " << hexDouble(s.powerOnTime) << '\n';
    out << "epoch " << hexDouble(s.epoch) << ' ' << hex(s.sinceEpoch) << '\n';
    out << "samples " << hex(s.samples) << '\n';
    out << "sleep " << (s.sleeping ? 1 : 0) << ' ' << hexDouble(s.sleepUntil) << '\n';
    out << "rng";
    for (auto w : s.rng) out << ' ' << hex(w);
    out << '\n';
    out << "bias " << hexDouble(s.turnOnBias) << ' ' << hexDouble(s.randomWalk) << ' '
        << hexDouble(s.bandLimited) << '\n';
    out << "gm";
    for (double g : s.gaussMarkov) out << ' ' << hexDouble(g);
    out << '\n';
    out << "angle " << hexDouble(s.theta) << ' ' << hexDouble(s.lastRate) << '\n';
    out << "dac " << hexDouble(s.dacVolts) << '\n';
    out << "rates " << s.rateHistory.size();
    for (double r : s.rateHistory) out << ' ' << hexDouble(r);
    out << '\n';
    out << "sources " << s.sourceHistory.size();
    for (const auto& x : s.sourceHistory)
        out << ' ' << x.supply << ' ' << x.gyro << ' ' << x.aux << ' ' << x.temp;
    out << '\n';
    return out.str();
}

namespace {

// Keys every saved state has; a file without one of them was cut short.
constexpr std::array<const char*, 17> kStateKeys{
    "miso", "latched", "condition", "absent", "supplyLow", "selfTestFault",
    "powerOn", "epoch", "samples", "sleep", "rng", "bias", "gm", "angle",
    "dac", "rates", "sources"};

// Ranges a running board stays within; a value beyond them did not come from one.
constexpr double kMaxStateAge = 1e9;     // seconds (about 30 years) before the clock's now
constexpr double kMaxSleep = 255 * 0.5;  // the longest power-down, seconds
constexpr double kMaxRate = 1e6;         // degrees per second, for every rate and bias term

bool Refuse(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

}  // namespace

bool SimSensor::loadState(const std::string& text, std::string* error) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line)) return Refuse(error, "the file is empty");
    {
        std::istringstream h(line);
        std::string header;
        int version = 0;
        if (!(h >> header >> version) || header != kStateHeader || version < 1)
            return Refuse(error, "it is not a saved board (no \"" + std::string(kStateHeader) +
                                     "\" first line)");
    }
    State s = state_;
    s.regs.fill(0);
    s.flash.fill(0);

    // Doubles are finite; numbers that were never a board's are refused below.
    auto doubles = [](std::istringstream& ls, auto&... outs) {
        std::string tok;
        return ((ls >> tok && parseDouble(tok, outs) && std::isfinite(outs)) && ...);
    };
    auto unsigneds = [](std::istringstream& ls, auto&... outs) {
        std::string tok;
        return ((ls >> tok && parseUnsigned(tok, outs)) && ...);
    };

    std::array<bool, kStateKeys.size()> seen{};
    int number = 1;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream ls(line);
        std::string key;
        if (!(ls >> key)) continue;
        for (std::size_t k = 0; k < kStateKeys.size(); ++k)
            if (key == kStateKeys[k]) seen[k] = true;
        bool ok = true;
        if (key == "reg" || key == "flash") {
            std::uint8_t a = 0;
            std::uint16_t w = 0;
            ok = unsigneds(ls, a, w) && a < 2 * kRegisterWords;
            if (ok) (key == "reg" ? s.regs : s.flash)[a / 2] = w;
        } else if (key == "miso") {
            ok = unsigneds(ls, s.miso);
        } else if (key == "latched") {
            ok = unsigneds(ls, s.latchedStatus);
        } else if (key == "condition") {
            ok = unsigneds(ls, s.conditionStatus);
        } else if (key == "absent") {
            std::string v;
            ok = static_cast<bool>(ls >> v) && (v == "high" || v == "low" || v == "none");
            s.absence = v == "high"  ? Absence::MisoHigh
                        : v == "low" ? Absence::MisoLow
                                     : Absence::None;
        } else if (key == "supplyLow" || key == "selfTestFault") {
            int v = 0;
            ok = static_cast<bool>(ls >> v);
            (key == "supplyLow" ? s.supplyLow : s.selfTestFault) = v != 0;
        } else if (key == "profile") {
            ok = parseProfile(ls, s.profile);
        } else if (key == "ambient") {
            ok = doubles(ls, s.ambientTemp);
        } else if (key == "supply") {
            ok = doubles(ls, s.supplyVolts);
        } else if (key == "powerOn") {
            ok = doubles(ls, s.powerOnTime);
        } else if (key == "epoch") {
            ok = doubles(ls, s.epoch) && unsigneds(ls, s.sinceEpoch);
        } else if (key == "samples") {
            ok = unsigneds(ls, s.samples);
        } else if (key == "sleep") {
            int v = 0;
            ok = static_cast<bool>(ls >> v) && doubles(ls, s.sleepUntil);
            s.sleeping = v != 0;
        } else if (key == "rng") {
            ok = unsigneds(ls, s.rng[0], s.rng[1], s.rng[2], s.rng[3]);
        } else if (key == "bias") {
            ok = doubles(ls, s.turnOnBias, s.randomWalk, s.bandLimited);
        } else if (key == "gm") {
            for (double& g : s.gaussMarkov) ok = ok && doubles(ls, g);
        } else if (key == "angle") {
            ok = doubles(ls, s.theta, s.lastRate) && s.theta >= 0.0 && s.theta <= kAngleWrap;
        } else if (key == "dac") {
            ok = doubles(ls, s.dacVolts) && s.dacVolts >= 0.0 && s.dacVolts <= kDacFullScale;
        } else if (key == "rates") {
            std::size_t n = 0;
            ok = static_cast<bool>(ls >> n) && n <= kHistory;
            s.rateHistory.assign(ok ? n : 0, 0.0);
            for (double& r : s.rateHistory) ok = ok && doubles(ls, r) && std::abs(r) <= kMaxRate;
        } else if (key == "sources") {
            std::size_t n = 0;
            ok = static_cast<bool>(ls >> n) && n <= kHistory;
            s.sourceHistory.assign(ok ? n : 0, {});
            for (auto& x : s.sourceHistory)
                ok = ok && static_cast<bool>(ls >> x.supply >> x.gyro >> x.aux >> x.temp);
        }
        if (!ok)
            return Refuse(error, "line " + std::to_string(number) + " (" + key +
                                     ") is malformed or out of range");
    }
    for (std::size_t k = 0; k < kStateKeys.size(); ++k)
        if (!seen[k])
            return Refuse(error, "it is cut short (no \"" + std::string(kStateKeys[k]) +
                                     "\" line)");
    if (s.rng == std::array<std::uint64_t, 4>{})  // the generator would stick at 0
        return Refuse(error, "its noise generator state is all zero");
    for (double v : {s.turnOnBias, s.randomWalk, s.bandLimited, s.lastRate})
        if (std::abs(v) > kMaxRate) return Refuse(error, "a rate or bias is out of range");
    for (double g : s.gaussMarkov)
        if (std::abs(g) > kMaxRate) return Refuse(error, "a rate or bias is out of range");
    // The bench only as the options and the Simulation window could have set it.
    if (const std::string bench = CheckBench(BenchSettings{s.profile, s.ambientTemp,
                                                           s.supplyVolts, s.absence,
                                                           s.selfTestFault});
        !bench.empty())
        return Refuse(error, "its bench settings are out of range (" + bench + ")");

    // Times from another boot of the machine lie ahead of this clock: start afresh.
    const double now = clock_.now();
    if (s.epoch > now || s.powerOnTime > now) {
        s.powerOnTime = s.epoch = now;
        s.sinceEpoch = 0;
        s.sleeping = false;
        s.sleepUntil = now;
    }
    if (s.epoch < now - kMaxStateAge || s.powerOnTime < now - kMaxStateAge)
        return Refuse(error, "its times lie further back than any run");
    if (s.sleeping && (s.sleepUntil > now + kMaxSleep || s.sleepUntil < now - kMaxStateAge))
        return Refuse(error, "it sleeps longer than a power-down can");
    // No more samples than the time since the epoch holds: else the board would never
    // produce another one.
    const double period = samplePeriodOf(s.regs[addr::Smpl_Prd / 2]);
    if (static_cast<double>(s.sinceEpoch) > (now - s.epoch) / period + 1.0)
        return Refuse(error, "it counts more samples than its time holds");
    state_ = std::move(s);
    return true;
}

}  // namespace gyro::sim
