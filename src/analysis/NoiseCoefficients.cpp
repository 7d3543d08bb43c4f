#include "analysis/NoiseCoefficients.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace gyro::analysis {

namespace {

constexpr double kSecondsPerHour = 3600.0;
constexpr double kRootSecondsPerRootHour = 60.0;
constexpr double kArwTau = 1.0;  // the -1/2 line is read at 1 s
constexpr double kRrwTau = 3.0;  // the +1/2 line is read at 3 s

// How far the local slope of the curve may stray from a term's slope for a point to count
// as part of that term.
constexpr double kArwTolerance = 0.1;
constexpr double kRrwTolerance = 0.15;

// Points of fewer degrees of freedom (the last few of a curve) are too uncertain to place
// a minimum: their 68 % interval is wider than about +-25 %.
constexpr double kMinimumEdf = 8.0;

// The steepest local slope a point of the flat minimum may have.
constexpr double kFlatTolerance = 0.3;

// Share of the Allan variance the floor must have at a point for it to be part of the
// flat minimum.
constexpr double kFloorShare = 0.5;

struct Run {
    std::size_t first = 0, last = 0;
};

class Curve {
  public:
    explicit Curve(std::span<const AllanPoint> points) {
        for (const AllanPoint& p : points)
            if (p.tau > 0.0 && p.adev > 0.0 && std::isfinite(p.adev)) points_.push_back(p);
        for (const AllanPoint& p : points_) {
            logTau_.push_back(std::log10(p.tau));
            logAdev_.push_back(std::log10(p.adev));
        }
    }

    std::size_t size() const { return points_.size(); }
    const AllanPoint& operator[](std::size_t i) const { return points_[i]; }

    // The slope through the neighbours of a point (the adjacent segment at the ends).
    double localSlope(std::size_t i) const {
        const std::size_t a = i > 0 ? i - 1 : i;
        const std::size_t b = i + 1 < size() ? i + 1 : i;
        if (a == b) return 0.0;
        return (logAdev_[b] - logAdev_[a]) / (logTau_[b] - logTau_[a]);
    }

    // The longest run (in log tau) of at least two points in [from, to] whose local slope
    // lies within `tolerance` of `slope`.
    std::optional<Run> findRun(double slope, double tolerance, std::size_t from,
                               std::size_t to) const {
        std::optional<Run> best;
        bool open = false;
        std::size_t start = 0;
        auto close = [&](std::size_t end) {
            if (end > start && (!best || span(start, end) > span(best->first, best->last)))
                best = Run{start, end};
            open = false;
        };
        for (std::size_t i = from; i <= to && i < size(); ++i) {
            if (std::abs(localSlope(i) - slope) <= tolerance) {
                if (!open) start = i;
                open = true;
            } else if (open) {
                close(i - 1);
            }
        }
        if (open) close(std::min(to, size() - 1));
        return best;
    }

    // Level c of the line adev = c tau^slope through a run, weighted by the points'
    // degrees of freedom.
    double fitLevel(const Run& run, double slope) const {
        double sum = 0.0, weight = 0.0;
        for (std::size_t i = run.first; i <= run.last; ++i) {
            sum += points_[i].edf * (logAdev_[i] - slope * logTau_[i]);
            weight += points_[i].edf;
        }
        return std::pow(10.0, sum / weight);
    }

    // The lowest point of those certain enough, or of all when none is.
    std::size_t minimum() const {
        std::optional<std::size_t> best;
        for (std::size_t i = 0; i < size(); ++i)
            if (points_[i].edf >= kMinimumEdf && (!best || points_[i].adev < points_[*best].adev))
                best = i;
        if (best) return *best;
        std::size_t low = 0;
        for (std::size_t i = 1; i < size(); ++i)
            if (points_[i].adev < points_[low].adev) low = i;
        return low;
    }

    // The flat part around the minimum: the points where what is left of the curve once
    // the fitted white-noise and random-walk lines are taken out of it is the larger part
    // of it. Its level is the mean of that rest, weighted by the degrees of freedom, so
    // the knees where the lines meet the floor do not lift it.
    std::optional<double> floorLevel(std::size_t low, const NoiseCoefficients& lines,
                                     std::size_t& first, std::size_t& last) const {
        auto rest = [&](std::size_t i) {
            const double tau = points_[i].tau;
            double v = points_[i].adev * points_[i].adev;
            if (lines.angleRandomWalk.visible)
                v -= lines.angleRandomWalk.level * lines.angleRandomWalk.level / tau;
            if (lines.rateRandomWalk.visible)
                v -= lines.rateRandomWalk.level * lines.rateRandomWalk.level * tau;
            return v;
        };
        auto flat = [&](std::size_t i) {
            return points_[i].edf >= kMinimumEdf && std::abs(localSlope(i)) <= kFlatTolerance &&
                   rest(i) >= kFloorShare * points_[i].adev * points_[i].adev;
        };
        if (!flat(low)) return std::nullopt;
        first = last = low;
        while (first > 0 && flat(first - 1)) --first;
        while (last + 1 < size() && flat(last + 1)) ++last;
        double sum = 0.0, weight = 0.0;
        for (std::size_t i = first; i <= last; ++i) {
            sum += points_[i].edf * std::log10(rest(i)) / 2.0;
            weight += points_[i].edf;
        }
        return std::pow(10.0, sum / weight);
    }

  private:
    double span(std::size_t a, std::size_t b) const { return logTau_[b] - logTau_[a]; }

    std::vector<AllanPoint> points_;
    std::vector<double> logTau_, logAdev_;
};

CoefficientReading LineReading(const Curve& curve, const Run& run, double slope) {
    CoefficientReading r;
    r.visible = true;
    r.slope = slope;
    r.level = curve.fitLevel(run, slope);
    r.tauLow = curve[run.first].tau;
    r.tauHigh = curve[run.last].tau;
    return r;
}

}  // namespace

NoiseCoefficients ReadCoefficients(std::span<const AllanPoint> points) {
    NoiseCoefficients result;
    const Curve curve(points);
    if (curve.size() < 2) return result;
    const std::size_t last = curve.size() - 1;
    const std::size_t low = curve.minimum();
    const AllanPoint& floor = curve[low];

    // Angle random walk: the -1/2 part left of the minimum.
    if (const auto run = curve.findRun(-0.5, kArwTolerance, 0, low)) {
        CoefficientReading& r = result.angleRandomWalk;
        r = LineReading(curve, *run, -0.5);
        r.tauRead = kArwTau;
        r.value = r.level * std::pow(kArwTau, -0.5) * kRootSecondsPerRootHour;
    }

    // Rate random walk: the +1/2 part right of the minimum, rising clearly above it.
    if (const auto run = curve.findRun(0.5, kRrwTolerance, low, last)) {
        if (curve[run->last].lower > floor.upper) {
            CoefficientReading& r = result.rateRandomWalk;
            r = LineReading(curve, *run, 0.5);
            r.tauRead = kRrwTau;
            r.value = r.level * std::sqrt(kRrwTau) * kSecondsPerHour * kRootSecondsPerRootHour;
        }
    }
    // Bias instability: a minimum with curve on both sides of it (or a flat end of the
    // curve), lying clearly above the white-noise line where there is one.
    const bool interior = low > 0 && low < last;
    const bool flatEnd =
        (low == 0 || low == last) && std::abs(curve.localSlope(low)) <= kArwTolerance;
    bool aboveWhite = true;
    if (result.angleRandomWalk.visible) {
        const double white = result.angleRandomWalk.level * std::pow(floor.tau, -0.5);
        aboveWhite = floor.lower > white;
    }
    std::size_t a = low, b = low;
    const auto level = curve.floorLevel(low, result, a, b);
    if ((interior || flatEnd) && aboveWhite && level) {
        CoefficientReading& r = result.biasInstability;
        r.visible = true;
        r.tauRead = floor.tau;
        r.level = *level;
        r.value = r.level / kFlickerFloor * kSecondsPerHour;
        r.tauLow = curve[a].tau;
        r.tauHigh = curve[b].tau;
    }

    return result;
}

std::string ShortNumber(double value, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, value);
    return buf;
}

CoefficientRows DescribeCoefficients(const NoiseCoefficients& c) {
    auto row = [](const char* name, const CoefficientReading& r, const char* unit) {
        CoefficientRow out{name, "not visible", unit, ""};
        if (!r.visible) return out;
        out.value = ShortNumber(r.value);
        out.taus = ShortNumber(r.tauLow, 3) + " - " + ShortNumber(r.tauHigh, 3) + " s";
        return out;
    };
    CoefficientRows rows{{row("Angle random walk", c.angleRandomWalk, kArwUnit),
                          row("Bias instability", c.biasInstability, kBiasUnit),
                          row("Rate random walk", c.rateRandomWalk, kRrwUnit)}};
    if (c.biasInstability.visible)
        rows.rows[1].taus = "minimum at " + ShortNumber(c.biasInstability.tauRead, 3) + " s (" +
                            rows.rows[1].taus + ")";
    return rows;
}

}  // namespace gyro::analysis
